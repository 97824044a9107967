// The library's static objects, defined together in one unit so that their
// order of construction (and the reverse order of destruction) is fixed:
// the descriptor of atiGaussianBlur_kernel1, that of atiGaussianBlur_kernel2,
// then the two domain holders in the same order. Kernel objects are made on
// first launch and therefore destroyed before all of these.
#pragma once

#include "runtime/kernel_desc.h"
#include "runtime/kernel_interface.h"

namespace kernels {

extern const brook::KernelDesc kernel1Descriptor;
extern const brook::KernelDesc kernel2Descriptor;
extern brook::KernelInterface kernel1Domain;
extern brook::KernelInterface kernel2Domain;

}  // namespace kernels
