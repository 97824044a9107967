#include "jni/java_exceptions.h"

namespace {

// JNI strings are modified UTF-8; texts from the runtime may carry any byte
// (a backend name from the environment, say), so anything outside printable
// ASCII and line feed is replaced rather than handed to the VM malformed.
std::string javaSafe(const std::string& text) {
  std::string safe = text;
  for (char& c : safe) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (u < 0x20 && u != '\n' && u != '\t')) c = '?';
  }
  return safe;
}

void throwNew(JNIEnv* env, const char* className, const std::string& message) {
  jclass type = env->FindClass(className);
  if (type == nullptr) return;
  env->ThrowNew(type, javaSafe(message).c_str());
}

}  // namespace

void throwStreamException(const ErrorRecord& record) {
  JNIEnv* env = record.env;
  // Looked up by its binary name: the descriptor form "L...;" is deprecated
  // for FindClass and a VM that refuses it would throw the wrong error.
  jclass type = env->FindClass("tessaly/mattegen/gpgpu/ATIStreamException");
  if (type == nullptr) return;
  jmethodID constructor =
      env->GetMethodID(type, "<init>", "(ILjava/lang/String;Ljava/lang/String;I)V");
  if (constructor == nullptr) return;
  jstring file = env->NewStringUTF(javaSafe(record.file).c_str());
  if (file == nullptr) return;
  jstring message = env->NewStringUTF(javaSafe(record.message).c_str());
  if (message == nullptr) return;
  auto exception = static_cast<jthrowable>(
      env->NewObject(type, constructor, jint{record.code}, message, file, jint{record.line}));
  if (exception == nullptr) return;
  env->Throw(exception);
}

void throwIllegalArgument(JNIEnv* env, const std::string& message) {
  throwNew(env, "java/lang/IllegalArgumentException", message);
}

void throwOutOfMemory(JNIEnv* env, const char* message) {
  throwNew(env, "java/lang/OutOfMemoryError", message);
}

void throwRuntimeException(JNIEnv* env, const std::string& message) {
  throwNew(env, "java/lang/RuntimeException", message);
}
