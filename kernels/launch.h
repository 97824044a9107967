// Launch functions: bind a kernel's arguments in index order and run it over
// the domain that the caller has set on the kernel's domain holder.
#pragma once

#include <cstdint>

#include "pipeline/stream_handle.h"
#include "runtime/kernel_interface.h"
#include "runtime/pending_run.h"

// Arguments: 0 radius, 1 weights, 2 source (image), 3 output (transposed), 4 width.
void atiGaussianBlur_kernel1(int32_t radius, StreamHandle weights, StreamHandle source,
                             StreamHandle output, int32_t width);

// The same launch for a caller whose next launch is kernel 2 over this
// one's output, which nobody else reads: the run may be held in `pending`
// for that launch instead of computed now (brook::Kernel::runDeferred);
// every failure is on the streams when this returns, as above.
void atiGaussianBlur_kernel1(int32_t radius, StreamHandle weights, StreamHandle source, StreamHandle output,
                             int32_t width, brook::PendingRun& pending);

// Arguments: 0 radius, 1 weights, 2 source (transposed), 3 output (image),
// 4 height, 5 fillColor, 6 mix.
void atiGaussianBlur_kernel2(int32_t radius, StreamHandle weights, StreamHandle source,
                             StreamHandle output, int32_t height, int32_t fillColor, int32_t mix);
// The same launch for a caller that writes the image stream out to `host`
// next: the runtime may store the domain's words straight into `host`
// instead of the stream (brook::Kernel::runInto); `storesIntoHost` says
// whether it does, from before its first store on.
void atiGaussianBlur_kernel2(int32_t radius, StreamHandle weights, StreamHandle source, StreamHandle output,
                             int32_t height, int32_t fillColor, int32_t mix, int32_t* host, bool& storesIntoHost);
// And as the reader of kernel 1's held run: the two may be computed
// together, tile by tile, kernel 1's words never stored into `source`.
void atiGaussianBlur_kernel2(int32_t radius, StreamHandle weights, StreamHandle source, StreamHandle output,
                             int32_t height, int32_t fillColor, int32_t mix, int32_t* host, bool& storesIntoHost,
                             brook::PendingRun& producer);

// Domain holders, set before each launch; each thread sets a domain of its own.
brook::KernelInterface& atiGaussianBlur_kernel1_domain();
brook::KernelInterface& atiGaussianBlur_kernel2_domain();

namespace kernels {

// A domain offset or size (x, y) for the holders, from signed values: sizes
// may be wrapped differences, handed over as the unsigned words they are.
inline uint4 domainPair(int32_t x, int32_t y) { return {static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0, 0}; }

}  // namespace kernels
