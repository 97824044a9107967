#include "jni/pinned_blur.h"

#include "jni/host_preparation.h"
#include "pipeline/blur_pipeline.h"

void runPinnedBlur(ErrorRecord& record, const BlurCall& call, const int32_t* weights, int32_t* pixels,
                   int32_t* transposed) {
  if (transposed != nullptr) prepareWorkArray(call, transposed);
  // The image is prepared by the driver on its way into the image stream,
  // which saves a sweep over it; the host sees the same words as from a
  // preparation in place here (see runBlurPipeline).
  const CallImagePreparation preparation(call);
  runBlurPipeline(record, call.radius, weights, pixels, transposed, call.width, call.height, call.top,
                  call.left, call.bottom, call.right, call.fillColor, call.mix, preparation);
}
