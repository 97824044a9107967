// Native side of tessaly.mattegen.filters.SingleSource765KeyFilter.
#include <jni.h>

#include <array>
#include <exception>
#include <new>
#include <optional>

#include "jni/argument_checks.h"
#include "jni/blur_call.h"
#include "jni/critical_pins.h"
#include "jni/java_exceptions.h"
#include "jni/java_settings.h"
#include "jni/pinned_blur.h"
#include "pipeline/error_record.h"
#include "tessaly_mattegen_filters_KeyFillBlur.h"
#include "tessaly_mattegen_filters_SingleSource765KeyFilter.h"

namespace {

// The filter API's limit, from the header javac -h writes for it.
constexpr jint kMaxRadius = tessaly_mattegen_filters_KeyFillBlur_MAX_RADIUS;

int64_t lengthOf(JNIEnv* env, jintArray array) {
  return array == nullptr ? -1 : int64_t{env->GetArrayLength(array)};
}

// Pins, prepares, runs and releases; the pipeline's record is left for the
// caller to turn into an exception once the arrays are released. Returns
// false when the VM could not pin an array: nothing was changed, and the
// VM's exception is pending, so the caller must return at once. Everything
// a call writes is its own, so calls on different threads run side by side.
bool pinAndRun(ErrorRecord& record, const BlurCall& call, JNIEnv* env, jintArray weights,
               jintArray pixels, jintArray transposed) {
  const CriticalPins<3> pins(env, {weights, pixels, transposed});
  if (pins.failed()) return false;
  runPinnedBlur(record, call, pins.address(0), pins.address(1), pins.address(2));
  return true;
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_tessaly_mattegen_filters_SingleSource765KeyFilter_atiGaussianBlur(
    JNIEnv* env, jobject /*receiver*/, jint radius, jintArray weights, jintArray pixels,
    jintArray transposed, jint width, jint height, jint top, jint left, jint bottom, jint right,
    jint fillColor, jint mix, jint, jint, jint, jint) {
  if (radius > kMaxRadius) return;
  const BlurCall call{radius, width, height, top, left, bottom, right, fillColor, mix};
  try {
    readJavaSettingsOnce(env);
    const ArrayLengths lengths{lengthOf(env, weights), lengthOf(env, pixels),
                               lengthOf(env, transposed)};
    if (const std::optional<std::string> refused = refusedArgument(call, lengths)) {
      throwIllegalArgument(env, *refused);
      return;
    }
    ErrorRecord record;
    record.env = env;
    if (!pinAndRun(record, call, env, weights, pixels, transposed)) return;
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
