// Native side of tessaly.mattegen.gpgpu.StreamSettings, and the reading of
// the system properties that every entry point starts with.
#include "jni/java_settings.h"

#include <exception>
#include <mutex>
#include <string>

#include "jni/java_exceptions.h"
#include "runtime/cal/engine_usage.h"
#include "runtime/cal/pass_engine.h"
#include "runtime/runtime.h"
#include "runtime/setting_problems.h"
#include "runtime/settings.h"
#include "tessaly_mattegen_gpgpu_StreamSettings.h"

namespace {

struct PropertyName {
  const char* property;  // the names in StreamSettings.java
  const char* setting;
};

// Each property is looked up on its own, so one that is unset or cannot be read does not keep the
// others from being provided.
constexpr PropertyName kProperties[] = {
    {"brook.backend", "BROOK_BACKEND"},
    {"brook.maxRowLength", "BROOK_MAX_ROW_LENGTH"},
    {"brook.cal.jit", "BROOK_CAL_JIT"},
    {"brook.cal.device", "BROOK_CAL_DEVICE"},
    {"brook.cal.kernelForm", "BROOK_CAL_KERNEL_FORM"},
};

// A local reference deleted when it goes.
class LocalRef {
 public:
  // Takes over the reference, which may be null. The env belongs to one thread, so the object must
  // stay on the thread that made it.
  LocalRef(JNIEnv* env, jobject object) : env_(env), object_(object) {}
  ~LocalRef() {
    if (object_ != nullptr) env_->DeleteLocalRef(object_);
  }
  // A copy would delete the same reference twice.
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  jobject get() const { return object_; }

 private:
  JNIEnv* env_;
  jobject object_;
};

// Clears a pending exception (a security manager refusing the property, an
// allocation failure): the setting then comes from the environment.
bool failed(JNIEnv* env) {
  // Most JNI calls must not be made while an exception is pending, so readProperties asks this
  // after each step that can throw, before its next call.
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

void readProperties(JNIEnv* env) {
  const LocalRef system(env, env->FindClass("java/lang/System"));
  // Without the class or the method no property can be read, so the whole reading ends here; the
  // failures inside the loop skip just one property.
  if (failed(env) || system.get() == nullptr) return;
  const auto systemClass = static_cast<jclass>(system.get());
  const jmethodID getProperty =
      env->GetStaticMethodID(systemClass, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
  if (failed(env) || getProperty == nullptr) return;
  for (const PropertyName& name : kProperties) {
    // key and value are released at the end of each round, so local references do not pile up over
    // the loop.
    const LocalRef key(env, env->NewStringUTF(name.property));
    if (failed(env) || key.get() == nullptr) continue;
    const LocalRef value(env, env->CallStaticObjectMethod(systemClass, getProperty, key.get()));
    // getProperty returns null for a property that is not set; nothing is provided for it then.
    if (failed(env) || value.get() == nullptr) continue;
    const auto text = static_cast<jstring>(value.get());
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (failed(env) || chars == nullptr) continue;
    // chars is valid only until the release below, so the setting is handed over first. The
    // property name goes along with the value.
    brook::provideSetting(name.setting, chars, name.property);
    env->ReleaseStringUTFChars(text, chars);
  }
}

}  // namespace

void readJavaSettingsOnce(JNIEnv* env) {
  static std::once_flag once;
  // Threads that arrive during the first reading wait for it to finish. If it throws, the flag
  // stays unset and the next caller tries again. After a completed reading, later changes to the
  // properties have no effect.
  std::call_once(once, [env] { readProperties(env); });
}

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  JNIEnv* env = nullptr;
  // Without an env nothing can be read yet. Returning the version still lets the library load, and
  // the properties are then read by the first entry point that calls readJavaSettingsOnce.
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) != JNI_OK) return JNI_VERSION_1_8;
  try {
    // Comes before the engine is chosen, so that the properties are already provided by then.
    readJavaSettingsOnce(env);
    brook::choosePassEngineEarly();
  } catch (const std::exception&) {
    // Out of memory while loading: the first call reports what fails.
  }
  return JNI_VERSION_1_8;
}

extern "C" JNIEXPORT jstring JNICALL Java_tessaly_mattegen_gpgpu_StreamSettings_describeRuntime(JNIEnv* env,
                                                                                              jclass) {
  try {
    // Does nothing more if JNI_OnLoad has already completed the reading.
    readJavaSettingsOnce(env);
    const brook::Runtime& runtime = *brook::Runtime::getInstance();
    std::string text = "backend " + runtime.backendName();
    // An engine that could not be chosen is one of the setting problems instead.
    if (runtime.backend() == brook::Backend::Cal && brook::passEngine().ok()) {
      // Reached only for the Cal backend with an engine in place; otherwise the text is just the
      // backend's name.
      text += ", " + brook::passEngineDescription();
    }
    return env->NewStringUTF(text.c_str());
  } catch (const std::exception& e) {
    // A C++ exception must not cross into the VM, so it becomes a pending Java exception, and Java
    // ignores the null returned below.
    throwRuntimeException(env, std::string("describing the stream runtime failed: ") + e.what());
  }
  return nullptr;
}

extern "C" JNIEXPORT jstring JNICALL Java_tessaly_mattegen_gpgpu_StreamSettings_settingProblems(JNIEnv* env,
                                                                                              jclass) {
  try {
    readJavaSettingsOnce(env);
    std::string lines;
    for (const std::string& problem : brook::settingProblems()) {
      // The separator goes before each line but the first, so there is no trailing line feed, and
      // no problems give an empty string, not null.
      if (!lines.empty()) lines += '\n';
      lines += problem;
    }
    return env->NewStringUTF(lines.c_str());
  } catch (const std::exception& e) {
    throwRuntimeException(env, std::string("checking the stream runtime's settings failed: ") + e.what());
  }
  return nullptr;
}

extern "C" JNIEXPORT jstring JNICALL Java_tessaly_mattegen_gpgpu_StreamSettings_describeWhatRan(JNIEnv* env,
                                                                                              jclass) {
  try {
    // The temporary string lives until the full expression ends, so its characters outlast the
    // call that copies them into a Java string. If the VM cannot allocate that string, null is
    // returned with its exception pending.
    return env->NewStringUTF(brook::describeEngineUsage().c_str());
  } catch (const std::exception& e) {
    throwRuntimeException(env, std::string("describing what the stream runtime ran failed: ") + e.what());
  }
  return nullptr;
}
