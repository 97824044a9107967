/*
 * Defines the library-wide descriptors and domain holders; static initialisers in other units
 * cannot rely on them being constructed.
 */
#include "kernels/static_objects.h"

#include "kernels/descriptors.h"

namespace kernels {

const brook::KernelDesc kernel1Descriptor = buildKernel1Descriptor();
const brook::KernelDesc kernel2Descriptor = buildKernel2Descriptor();
brook::KernelInterface kernel1Domain;
brook::KernelInterface kernel2Domain;

}  // namespace kernels
