// The streams and the two kernel launches of one blur, as the driver makes
// and runs them between its checks; tests that run the kernels without the
// driver's checks and copies call these too, so their sizes and domains are
// the driver's.
#pragma once

#include <cstdint>

#include "pipeline/stream_handle.h"
#include "runtime/pending_run.h"

// Created in this order (weights, image, transposed) and destroyed in
// reverse, which drops the references transposed, image, weights.
struct BlurStreams {
  StreamHandle weights;     // 2·radius + 1 words, taken as unsigned
  StreamHandle image;       // width x height
  StreamHandle transposed;  // height x width
};

BlurStreams createBlurStreams(int32_t radius, int32_t width, int32_t height);

// Kernel 1 over the region, read from the image stream and written
// transposed: its domain is the region's rows and columns.
void launchRowPass(BlurStreams& streams, int32_t radius, int32_t width, int32_t top, int32_t left, int32_t bottom,
                   int32_t right);

// The same for a caller whose next stage is the column pass below, reading
// this pass's words from the transposed stream and nothing else: the run
// may be held in `held` for that pass (atiGaussianBlur_kernel1, kernels/launch.h).
void launchRowPass(BlurStreams& streams, int32_t radius, int32_t width, int32_t top, int32_t left, int32_t bottom,
                   int32_t right, brook::PendingRun& held);

// Kernel 2 over the region seen transposed, back into the image stream.
void launchColumnPass(BlurStreams& streams, int32_t radius, int32_t height, int32_t top, int32_t left,
                      int32_t bottom, int32_t right, int32_t fillColor, int32_t mix);
// The same for a caller that writes the image stream out to `host` next:
// the runtime may store the domain's words straight into `host` instead,
// and says so in `storesIntoHost` (atiGaussianBlur_kernel2, kernels/launch.h).
void launchColumnPass(BlurStreams& streams, int32_t radius, int32_t height, int32_t top, int32_t left,
                      int32_t bottom, int32_t right, int32_t fillColor, int32_t mix, int32_t* host,
                      bool& storesIntoHost);
// And after the row pass above: if it was held, the two may be computed
// together, tile by tile, the row pass's words never stored into the
// transposed stream.
void launchColumnPass(BlurStreams& streams, int32_t radius, int32_t height, int32_t top, int32_t left,
                      int32_t bottom, int32_t right, int32_t fillColor, int32_t mix, int32_t* host,
                      bool& storesIntoHost, brook::PendingRun& rowPass);
