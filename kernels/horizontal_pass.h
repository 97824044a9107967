// CPU form of atiGaussianBlur_kernel1: the horizontal weighted mean of each
// pixel's row neighbourhood with the pixel's own alpha, written at the
// pixel's transposed position.
#pragma once

#include <cstdint>

#include "kernels/output_element.h"
#include "runtime/cpu/cpu_kernel_context.h"

void atiGaussianBlur_kernel1_element(const int32_t* radius, const brook::GatherView& weights,
                                     const brook::GatherView& source,
                                     kernels::OutputElement& output, const int32_t* width);

// The range worker: the element function's words for [first, end), computed
// by the fast forms wherever the arguments have the plain shape they take.
// Arguments: 0 radius, 1 weights, 2 image stream, 3 transposed stream (output), 4 width.
void atiGaussianBlur_kernel1_range(const brook::CpuKernelContext& context, void** arguments,
                                   int32_t first, int32_t end);
