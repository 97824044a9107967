// The fast CPU forms of both passes. They compute the same words as the
// element functions, which stay the definition of the result: runs of
// outputs whose arguments have the plain shape the pipeline makes go through
// the vector core, and every other element through its element function.
#pragma once

#include <cstdint>

#include "runtime/cpu/cpu_kernel_context.h"

namespace kernels::fast {

// Arguments as atiGaussianBlur_kernel1_range takes them.
void horizontalRange(const brook::CpuKernelContext& context, void** arguments, int32_t first,
                     int32_t end);

// Arguments as atiGaussianBlur_kernel2_range takes them.
void verticalRange(const brook::CpuKernelContext& context, void** arguments, int32_t first,
                   int32_t end);

}  // namespace kernels::fast
