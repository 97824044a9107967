// Native side of tessaly.mattegen.filters.SingleSource765KeyFilter.
#include <jni.h>

#include <array>
#include <exception>
#include <mutex>
#include <new>
#include <optional>

#include "jni/argument_checks.h"
#include "jni/blur_call.h"
#include "jni/critical_pins.h"
#include "jni/host_preparation.h"
#include "jni/java_exceptions.h"
#include "pipeline/blur_pipeline.h"
#include "pipeline/error_record.h"
#include "tessaly_mattegen_filters_SingleSource765KeyFilter.h"

namespace {

constexpr jint kMaxRadius = 100;

// Blur calls share the kernels' domain holders and argument lists, so they
// run one at a time. The lock is taken only after the arguments passed their
// checks and before pinning, so no thread waits while holding pinned arrays.
std::mutex blurCallLock;

int64_t lengthOf(JNIEnv* env, jintArray array) {
  return array == nullptr ? -1 : int64_t{env->GetArrayLength(array)};
}

// Pins, prepares, runs and releases; returns the pipeline's record, which
// the caller turns into an exception once the arrays are released.
void pinAndRun(ErrorRecord& record, const BlurCall& call, JNIEnv* env, jintArray weights,
               jintArray pixels, jintArray transposed) {
  const std::lock_guard lock(blurCallLock);
  const CriticalPins<3> pins(env, {weights, pixels, transposed});
  int32_t* pinnedPixels = pins.address(1);
  int32_t* pinnedTransposed = pins.address(2);
  if (pinnedPixels != nullptr) prepareImage(call, pinnedPixels);
  if (pinnedTransposed != nullptr) prepareWorkArray(call, pinnedTransposed);
  runBlurPipeline(record, call.radius, pins.address(0), pinnedPixels, pinnedTransposed,
                  call.width, call.height, call.top, call.left, call.bottom, call.right,
                  call.fillColor, call.mix);
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_tessaly_mattegen_filters_SingleSource765KeyFilter_atiGaussianBlur(
    JNIEnv* env, jobject /*receiver*/, jint radius, jintArray weights, jintArray pixels,
    jintArray transposed, jint width, jint height, jint top, jint left, jint bottom, jint right,
    jint fillColor, jint mix, jint, jint, jint, jint) {
  if (radius > kMaxRadius) return;
  const BlurCall call{radius, width, height, top, left, bottom, right, fillColor, mix};
  try {
    const ArrayLengths lengths{lengthOf(env, weights), lengthOf(env, pixels),
                               lengthOf(env, transposed)};
    if (const std::optional<std::string> refused = refusedArgument(call, lengths)) {
      throwIllegalArgument(env, *refused);
      return;
    }
    ErrorRecord record;
    record.env = env;
    pinAndRun(record, call, env, weights, pixels, transposed);
    if (record.code != 0) throwStreamException(record);
  } catch (const std::bad_alloc&) {
    // The pins were released while the exception left pinAndRun.
    throwOutOfMemory(env, "out of native memory in atiGaussianBlur");
  } catch (const std::exception& e) {
    throwRuntimeException(env, std::string("atiGaussianBlur failed: ") + e.what());
  } catch (...) {
    throwRuntimeException(env, "atiGaussianBlur failed with an unknown native error");
  }
}
