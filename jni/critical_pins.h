// Pins Java int arrays with the critical-array calls and releases them, with
// mode 0, in the reverse order of pinning on every way out. A null array is
// not pinned and yields a null address.
//
// The VM may be unable to pin a non-null array: it then returns a null
// address and leaves an exception (OutOfMemoryError) pending. The pins then
// release what they had pinned at once and report failed(); the caller must
// make no further JNI call and return, so Java sees the VM's exception.
#pragma once

#include <jni.h>

#include <array>
#include <cstddef>
#include <cstdint>

template <size_t N>
class CriticalPins {
 public:
  CriticalPins(JNIEnv* env, const std::array<jintArray, N>& arrays) : env_(env), arrays_(arrays) {
    for (size_t i = 0; i < N; ++i) {
      if (arrays_[i] == nullptr) continue;
      addresses_[i] = static_cast<int32_t*>(env_->GetPrimitiveArrayCritical(arrays_[i], nullptr));
      if (addresses_[i] == nullptr) {
        releaseAll();
        failed_ = true;
        return;
      }
    }
  }
  CriticalPins(const CriticalPins&) = delete;
  CriticalPins& operator=(const CriticalPins&) = delete;
  ~CriticalPins() { releaseAll(); }

  // True when an array could not be pinned; every address is then null.
  bool failed() const { return failed_; }
  int32_t* address(size_t i) const { return addresses_[i]; }

 private:
  void releaseAll() {
    for (size_t i = N; i-- > 0;) {
      if (addresses_[i] != nullptr) {
        env_->ReleasePrimitiveArrayCritical(arrays_[i], addresses_[i], 0);
        addresses_[i] = nullptr;
      }
    }
  }

  JNIEnv* env_;
  std::array<jintArray, N> arrays_;
  std::array<int32_t*, N> addresses_{};
  bool failed_ = false;
};
