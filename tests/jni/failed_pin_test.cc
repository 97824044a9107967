// A pin the VM refuses. A real VM cannot be made to fail a pin on demand, so
// the entry point runs here on a JNI function table of the test's own, whose
// GetPrimitiveArrayCritical returns null for a chosen array, as a VM does
// (with an OutOfMemoryError pending) when it cannot pin.
#include <gtest/gtest.h>

#include <jni.h>

#include <string>
#include <vector>

#include "jni/java_settings.h"
#include "tessaly_mattegen_filters_SingleSource765KeyFilter.h"
#include "tests/support/reference_blur.h"

namespace {

// A Java int array, as the fake VM hands it out.
struct FakeArray {
  std::vector<jint> values;
};

// The environment comes first, so a JNIEnv* handed to a function of the
// table is also the fake's address.
struct FakeVm {
  JNIEnv env{};
  JNINativeInterface_ table{};
  int pinsLeft = 0;                 // pins that succeed before the refused one; -1: none refused
  bool exceptionPending = false;
  std::vector<std::string> calls;   // every JNI call, in order
  std::vector<std::string> afterRefusal;  // calls other than releases once a pin was refused

  FakeVm() {
    env.functions = &table;
    table.GetArrayLength = [](JNIEnv* e, jarray a) -> jsize {
      log(e, "GetArrayLength");
      return static_cast<jsize>(reinterpret_cast<FakeArray*>(a)->values.size());
    };
    table.GetPrimitiveArrayCritical = [](JNIEnv* e, jarray a, jboolean*) -> void* {
      FakeVm& vm = of(e);
      log(e, "Pin");
      if (vm.pinsLeft-- == 0) {
        vm.exceptionPending = true;
        return nullptr;
      }
      return reinterpret_cast<FakeArray*>(a)->values.data();
    };
    table.ReleasePrimitiveArrayCritical = [](JNIEnv* e, jarray a, void* address, jint mode) {
      const bool matches = address == reinterpret_cast<FakeArray*>(a)->values.data() && mode == 0;
      of(e).calls.push_back(matches ? "Release" : "Release of a wrong address or mode");
    };
    // What the exception helpers would call: recorded and failed, so a
    // forbidden call shows in the log instead of crashing the test.
    table.FindClass = [](JNIEnv* e, const char*) -> jclass { log(e, "FindClass"); return nullptr; };
    table.ThrowNew = [](JNIEnv* e, jclass, const char*) -> jint { log(e, "ThrowNew"); return -1; };
    table.Throw = [](JNIEnv* e, jthrowable) -> jint { log(e, "Throw"); return -1; };
    table.GetMethodID = [](JNIEnv* e, jclass, const char*, const char*) -> jmethodID {
      log(e, "GetMethodID");
      return nullptr;
    };
    table.NewStringUTF = [](JNIEnv* e, const char*) -> jstring { log(e, "NewStringUTF"); return nullptr; };
    table.ExceptionCheck = [](JNIEnv* e) -> jboolean { return of(e).exceptionPending ? JNI_TRUE : JNI_FALSE; };
  }

  static FakeVm& of(JNIEnv* e) { return *reinterpret_cast<FakeVm*>(e); }
  static void log(JNIEnv* e, const char* name) {
    FakeVm& vm = of(e);
    vm.calls.emplace_back(name);
    if (vm.exceptionPending) vm.afterRefusal.emplace_back(name);
  }
};

jintArray javaArray(FakeArray* a) { return a == nullptr ? nullptr : reinterpret_cast<jintArray>(a); }

struct Outcome {
  std::vector<std::string> calls;
  std::vector<std::string> afterRefusal;
  bool changed = false;
};

// One call of a sound 12 x 9 blur; the pin after `pinsBeforeRefusal` good
// ones is refused (-1: none is).
Outcome callWith(int pinsBeforeRefusal, bool weightsNull) {
  constexpr int32_t kWidth = 12, kHeight = 9, kRadius = 2;
  FakeArray weights{testsupport::bellWeights(kRadius)};
  FakeArray pixels{testsupport::keyedImage(kWidth, kHeight, 3)};
  FakeArray transposed{std::vector<jint>(kWidth * kHeight, 0x11223344)};
  const FakeArray before[] = {weights, pixels, transposed};

  FakeVm vm;
  vm.pinsLeft = pinsBeforeRefusal;
  // The first call of a process reads the runtime's settings from the system
  // properties (here FindClass finds nothing, so none); done beforehand, the
  // log holds only the call's own work.
  readJavaSettingsOnce(&vm.env);
  vm.calls.clear();
  Java_tessaly_mattegen_filters_SingleSource765KeyFilter_atiGaussianBlur(
      &vm.env, nullptr, kRadius, javaArray(weightsNull ? nullptr : &weights), javaArray(&pixels),
      javaArray(&transposed), kWidth, kHeight, 1, 1, 8, 11, 0x00445566, 700, 0, 0, 0, 0);
  Outcome out{vm.calls, vm.afterRefusal, false};
  out.changed = weights.values != before[0].values || pixels.values != before[1].values ||
                transposed.values != before[2].values;
  return out;
}

TEST(FailedPin, ReleasesWhatWasPinnedChangesNothingAndLeavesTheVmsException) {
  // The length of each non-null array is asked for first.
  auto expected = [](std::vector<std::string> tail, size_t arrays = 3) {
    std::vector<std::string> all(arrays, "GetArrayLength");
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const struct {
    int pinsBeforeRefusal;
    bool weightsNull;
    std::vector<std::string> calls;
  } cases[] = {
      {0, false, expected({"Pin"})},
      {1, false, expected({"Pin", "Pin", "Release"})},
      {2, false, expected({"Pin", "Pin", "Pin", "Release", "Release"})},
      // A null weights array is not pinned (the call would fail later at a
      // check); the refused pin is then the image's or the work array's.
      {0, true, expected({"Pin"}, 2)},
      {1, true, expected({"Pin", "Pin", "Release"}, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("refused pin " + std::to_string(c.pinsBeforeRefusal + 1) +
                 (c.weightsNull ? ", weights null" : ""));
    const Outcome out = callWith(c.pinsBeforeRefusal, c.weightsNull);
    EXPECT_EQ(out.calls, c.calls);
    EXPECT_TRUE(out.afterRefusal.empty()) << "a JNI call with the VM's exception pending";
    EXPECT_FALSE(out.changed);
  }
}

// The same table without a refusal: the call pins all three arrays, blurs,
// and releases them in reverse order, so the table itself is sound.
TEST(FailedPin, WithoutARefusalTheCallRunsAndReleasesEveryPin) {
  const Outcome out = callWith(-1, false);
  const std::vector<std::string> calls = {"GetArrayLength", "GetArrayLength", "GetArrayLength", "Pin", "Pin",
                                          "Pin", "Release", "Release", "Release"};
  EXPECT_EQ(out.calls, calls);
  EXPECT_TRUE(out.changed);
}

}  // namespace
