/*
 * Runs one BlurCase at three depths, with each function working on its own copies of the case's
 * arrays, so the case stays untouched and can be run again. runPipeline hands the copies to the
 * driver in one call. The two kernel runners prepare the arrays, load them into streams, launch
 * the row pass before the column pass that consumes its output, then gather errors and results.
 */
#include "tests/support/blur_harness.h"

#include <cstring>

#include "jni/blur_call.h"
#include "jni/host_preparation.h"
#include "jni/pinned_blur.h"
#include "pipeline/blur_stages.h"
#include "pipeline/stream_handle.h"

namespace testsupport {
namespace {

// The initialiser is positional, so this order has to follow BlurCall's fields; swapping two
// coordinates would still compile.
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
  // Preparation edits the host arrays, so it has to come before the streams are loaded from them
  // below.
  prepareImage(call, run.pixels.data());
  prepareWorkArray(call, run.transposedStream.data());

  BlurStreams streams = createBlurStreams(c.radius, c.width, c.height);
  StreamHandle& weights = streams.weights;
  StreamHandle& image = streams.image;
  StreamHandle& transposed = streams.transposed;
  weights.read(c.weights.data());
  image.read(run.pixels.data());
  transposed.read(run.transposedStream.data());
  launchRowPass(streams, c.radius, c.width, c.top, c.left, c.bottom, c.right);
  launchColumnPass(streams, c.radius, c.height, c.top, c.left, c.bottom, c.right, c.fillColor, c.mix);

  run.failed = weights.errorCode() != 0 || image.errorCode() != 0 || transposed.errorCode() != 0;
  // Later streams overwrite earlier text, so if weights and transposed both fail, the transposed
  // stream's message remains.
  for (const StreamHandle* s : {&weights, &image, &transposed}) {
    if (s->errorCode() != 0) run.error = s->errorText();
  }
  image.write(run.pixels.data());
  std::memcpy(run.transposedStream.data(), transposed.get()->data(),
              run.transposedStream.size() * sizeof(int32_t));
  return run;
}

KernelRun runJointKernels(const BlurCase& c) {
  KernelRun run{c.pixels, c.transposed, false, {}};
  const BlurCall call = callOf(c);
  prepareImage(call, run.pixels.data());
  prepareWorkArray(call, run.transposedStream.data());

  BlurStreams streams = createBlurStreams(c.radius, c.width, c.height);
  streams.weights.read(c.weights.data());
  streams.image.read(run.pixels.data());
  streams.transposed.read(run.transposedStream.data());
  bool storedIntoHost = false;
  {
    // The scope ends rowPass's lifetime before any stream's error code or storedIntoHost is read.
    brook::PendingRun rowPass;
    launchRowPass(streams, c.radius, c.width, c.top, c.left, c.bottom, c.right, rowPass);
    launchColumnPass(streams, c.radius, c.height, c.top, c.left, c.bottom, c.right, c.fillColor, c.mix,
                     run.pixels.data(), storedIntoHost, rowPass);
  }
  for (const StreamHandle* s : {&streams.weights, &streams.image, &streams.transposed}) {
    if (s->errorCode() != 0) {
      run.failed = true;
      run.error = s->errorText();
    }
  }
  // Writing back after a direct store would replace the column pass's output with the stream's
  // contents. The transposed stream is not copied out here, so transposedStream keeps the prepared
  // work array.
  if (!storedIntoHost) streams.image.write(run.pixels.data());
  return run;
}

}  // namespace testsupport
