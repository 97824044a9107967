#include "jni/pinned_blur.h"

#include "jni/host_preparation.h"
#include "pipeline/blur_pipeline.h"

void runPinnedBlur(ErrorRecord& record, const BlurCall& call, const int32_t* weights, int32_t* pixels,
                   int32_t* transposed) {
  if (pixels != nullptr) prepareImage(call, pixels);
  if (transposed != nullptr) prepareWorkArray(call, transposed);
  runBlurPipeline(record, call.radius, weights, pixels, transposed, call.width, call.height,
                  call.top, call.left, call.bottom, call.right, call.fillColor, call.mix);
}
