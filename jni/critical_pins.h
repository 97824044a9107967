// Pins Java int arrays with the critical-array calls and releases them, with
// mode 0, in the reverse order of pinning on every way out. A null array is
// not pinned and yields a null address.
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
    }
  }
  CriticalPins(const CriticalPins&) = delete;
  CriticalPins& operator=(const CriticalPins&) = delete;
  ~CriticalPins() {
    for (size_t i = N; i-- > 0;) {
      if (addresses_[i] != nullptr) env_->ReleasePrimitiveArrayCritical(arrays_[i], addresses_[i], 0);
    }
  }

  int32_t* address(size_t i) const { return addresses_[i]; }

 private:
  JNIEnv* env_;
  std::array<jintArray, N> arrays_;
  std::array<int32_t*, N> addresses_{};
};
