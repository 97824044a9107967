// Reading a gather stream from a CPU form.
#pragma once

#include <cstdint>

#include "runtime/cpu/cpu_kernel_context.h"

namespace kernels {

// Element at coordinate x of a 1-D stream. Coordinates outside the stream
// read the nearest edge element.
uint32_t gatherRead(const brook::GatherView& view, int32_t x);

// Element at column x, row y of a 2-D stream, clamped the same way.
uint32_t gatherRead(const brook::GatherView& view, int32_t x, int32_t y);

}  // namespace kernels
