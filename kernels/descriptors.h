// The kernel descriptors: two techniques of one pass each, binding the
// kernel's arguments to the pass programs.
#pragma once

#include "runtime/kernel_desc.h"

namespace kernels {

brook::KernelDesc buildKernel1Descriptor();
brook::KernelDesc buildKernel2Descriptor();

}  // namespace kernels
