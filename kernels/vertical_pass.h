// CPU form of atiGaussianBlur_kernel2: for each transparent intermediate
// pixel, the vertical weighted mean mixed with the fill colour as an opaque
// pixel; every other pixel becomes 0.
#pragma once

#include <cstdint>

#include "kernels/output_element.h"
#include "runtime/cpu/cpu_kernel_context.h"
#include "runtime/footprint.h"

void atiGaussianBlur_kernel2_element(const int32_t* radius, const brook::GatherView& weights,
                                     const brook::GatherView& source,
                                     kernels::OutputElement& output, const int32_t* height,
                                     const int32_t* fillColor, const int32_t* mix);

// The range worker: the element function's words for [first, end), computed
// by the fast forms wherever the arguments have the plain shape they take.
// Arguments: 0 radius, 1 weights, 2 transposed stream, 3 image stream (output),
// 4 height, 5 fillColor, 6 mix.
void atiGaussianBlur_kernel2_range(const brook::CpuKernelContext& context, void** arguments,
                                   int32_t first, int32_t end);

// Where both forms read the source (the transposed stream): element (x, y)
// reads its row x only, within the radius of column y (a window end past
// the row is clamped to its edge, which is still within the radius). A
// negative radius makes windows whose ends wrap: any column.
brook::Footprint atiGaussianBlur_kernel2_footprint(int32_t radius);
