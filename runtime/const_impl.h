// A kernel constant: one 32-bit value bound to a kernel argument for one run.
#pragma once

#include <cstdint>

#include "runtime/brook_types.h"

namespace brook {

class Device;  // devices are chosen by the runtime; callers pass null

class ConstImpl {
 public:
  // Copies the value at `value`. Only format 8 with count 1 is supported; any
  // other declaration makes the constant invalid, and a run that uses it fails.
  ConstImpl(const void* value, BRformat format, Device* device, uint32_t count);
  ~ConstImpl() = default;
  ConstImpl(const ConstImpl&) = delete;
  ConstImpl& operator=(const ConstImpl&) = delete;

  bool valid() const { return valid_; }
  // Address of the runtime's copy of the value.
  const int32_t* valueAddress() const { return &value_; }
  int32_t value() const { return value_; }

 private:
  int32_t value_ = 0;
  bool valid_ = false;
};

}  // namespace brook
