#include "tests/support/blur_harness.h"

#include <cstring>

#include "jni/blur_call.h"
#include "jni/host_preparation.h"
#include "jni/pinned_blur.h"
#include "kernels/launch.h"
#include "pipeline/stream_handle.h"

namespace testsupport {
namespace {

BlurCall callOf(const BlurCase& c) {
  return {c.radius, c.width, c.height, c.top, c.left, c.bottom, c.right, c.fillColor, c.mix};
}

}  // namespace

PipelineRun runPipeline(const BlurCase& c) {
  PipelineRun run{{}, c.pixels, c.transposed};
  runPinnedBlur(run.record, callOf(c), c.weights.data(), run.pixels.data(), run.transposed.data());
  return run;
}

KernelRun runKernels(const BlurCase& c) {
  KernelRun run{c.pixels, c.transposed, false, {}};
  const BlurCall call = callOf(c);
  prepareImage(call, run.pixels.data());
  prepareWorkArray(call, run.transposedStream.data());

  const uint32_t weightCount = static_cast<uint32_t>(c.weights.size());
  const uint32_t imageExtents[] = {static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.height)};
  const uint32_t transposedExtents[] = {static_cast<uint32_t>(c.height), static_cast<uint32_t>(c.width)};
  StreamHandle weights = StreamHandle::create(1, &weightCount);
  StreamHandle image = StreamHandle::create(2, imageExtents);
  StreamHandle transposed = StreamHandle::create(2, transposedExtents);
  weights.read(c.weights.data());
  image.read(run.pixels.data());
  transposed.read(run.transposedStream.data());

  atiGaussianBlur_kernel1_domain().domainOffset(kernels::domainPair(c.top, c.left));
  atiGaussianBlur_kernel1_domain().domainSize(kernels::domainPair(c.bottom - c.top, c.right - c.left));
  atiGaussianBlur_kernel1(c.radius, weights, image, transposed, c.width);
  atiGaussianBlur_kernel2_domain().domainOffset(kernels::domainPair(c.left, c.top));
  atiGaussianBlur_kernel2_domain().domainSize(kernels::domainPair(c.right - c.left, c.bottom - c.top));
  atiGaussianBlur_kernel2(c.radius, weights, transposed, image, c.height, c.fillColor, c.mix);

  run.failed = weights.errorCode() != 0 || image.errorCode() != 0 || transposed.errorCode() != 0;
  for (const StreamHandle* s : {&weights, &image, &transposed}) {
    if (s->errorCode() != 0) run.error = s->errorText();
  }
  image.write(run.pixels.data());
  std::memcpy(run.transposedStream.data(), transposed.get()->data(),
              run.transposedStream.size() * sizeof(int32_t));
  return run;
}

}  // namespace testsupport
