// Native side of tessaly.mattegen.gpgpu.ATIStreamThread: the runtime needs no
// per-thread set-up, so both methods are accepted and do nothing.
#include <jni.h>

#include "tessaly_mattegen_gpgpu_ATIStreamThread.h"

namespace {
void acceptAndIgnore(JNIEnv*, jobject) {}
}  // namespace

extern "C" JNIEXPORT void JNICALL Java_tessaly_mattegen_gpgpu_ATIStreamThread_initialize(JNIEnv* env,
                                                                                      jobject self) {
  acceptAndIgnore(env, self);
}

extern "C" JNIEXPORT void JNICALL Java_tessaly_mattegen_gpgpu_ATIStreamThread_exit(JNIEnv* env,
                                                                                jobject self) {
  acceptAndIgnore(env, self);
}
