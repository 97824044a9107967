// Test-only native methods of tessaly.mattegen.testing.RuntimeFaults, present
// only in the testing build of the library: they arm the runtime's fault hook
// so that Java tests can see every stream failure and engine fallback reach
// them, and switch the backend while calls run.
//
// The hook counts streams and runs over the whole process, so a test that
// arms it must make one call at a time while it is armed.
#include <jni.h>

#include "runtime/runtime.h"
#include "runtime/testing/fault_hook.h"

extern "C" JNIEXPORT void JNICALL Java_tessaly_mattegen_testing_RuntimeFaults_arm(
    JNIEnv*, jclass, jint failCreation, jint failReadOf, jint failWriteOf, jint failRun,
    jint failRunOn, jint failRunAlsoOn) {
  brook::testing::FaultPlan plan;
  plan.failCreation = static_cast<uint32_t>(failCreation);
  plan.failReadOf = static_cast<uint32_t>(failReadOf);
  plan.failWriteOf = static_cast<uint32_t>(failWriteOf);
  plan.failRun = static_cast<uint32_t>(failRun);
  plan.failRunOn = static_cast<uint32_t>(failRunOn);
  plan.failRunAlsoOn = static_cast<uint32_t>(failRunAlsoOn);
  brook::testing::armFaults(plan);
}

extern "C" JNIEXPORT void JNICALL Java_tessaly_mattegen_testing_RuntimeFaults_runOutOfMemoryInRun(
    JNIEnv*, jclass, jint run) {
  brook::testing::FaultPlan plan;
  plan.outOfMemoryInRun = static_cast<uint32_t>(run);
  brook::testing::armFaults(plan);
}

extern "C" JNIEXPORT void JNICALL Java_tessaly_mattegen_testing_RuntimeFaults_failCompiles(JNIEnv*, jclass) {
  brook::testing::FaultPlan plan;
  plan.failCompiles = true;
  brook::testing::armFaults(plan);
}

extern "C" JNIEXPORT void JNICALL Java_tessaly_mattegen_testing_RuntimeFaults_disarm(JNIEnv*,
                                                                                     jclass) {
  brook::testing::disarmFaults();
}

extern "C" JNIEXPORT jlong JNICALL Java_tessaly_mattegen_testing_RuntimeFaults_liveStreams(JNIEnv*,
                                                                                           jclass) {
  return static_cast<jlong>(brook::testing::liveStreamCount());
}

extern "C" JNIEXPORT void JNICALL Java_tessaly_mattegen_testing_RuntimeFaults_useBackend(
    JNIEnv*, jclass, jboolean cal, jint maxRowLength) {
  brook::Runtime& runtime = *brook::Runtime::getInstance();
  runtime.selectBackend(cal ? "cal" : "cpu");
  if (maxRowLength > 0) runtime.setMaxRowLength(static_cast<uint32_t>(maxRowLength));
}
