// A kernel frame for holding OpenCL kernels against the other engines:
// element k (work-item (k, 0), or lane k % kLanes of work-item
// (k / kLanes, 0)) takes v0.xy from words k and count + k of the frame's
// input buffer (float bits), and stores o0.x, .y, .z, .w to words k,
// count + k, 2 count + k and 3 count + k of `out`; count is P[DomainWidth].
#pragma once

#include "runtime/il/opencl_c/kernel_frame.h"

namespace brook::il::iltest {

const opencl_c::KernelFrame& positionsFrame();

}  // namespace brook::il::iltest
