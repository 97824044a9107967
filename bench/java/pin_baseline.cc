// The cheapest native call that does what a blur call must at least do: pin
// three int arrays with the critical-array calls and release them. The Java
// benchmark compares small blur calls with it.
#include <jni.h>

extern "C" JNIEXPORT jint JNICALL Java_tessaly_mattegen_bench_PinBaseline_pinThree(
    JNIEnv* env, jclass, jintArray a, jintArray b, jintArray c) {
  void* pa = env->GetPrimitiveArrayCritical(a, nullptr);
  void* pb = env->GetPrimitiveArrayCritical(b, nullptr);
  void* pc = env->GetPrimitiveArrayCritical(c, nullptr);
  // Read one element of each, so the pins are used.
  const jint sum = static_cast<jint*>(pa)[0] + static_cast<jint*>(pb)[0] + static_cast<jint*>(pc)[0];
  env->ReleasePrimitiveArrayCritical(c, pc, 0);
  env->ReleasePrimitiveArrayCritical(b, pb, 0);
  env->ReleasePrimitiveArrayCritical(a, pa, 0);
  return sum;
}
