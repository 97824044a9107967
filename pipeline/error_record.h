// The first failure of a blur call, as the driver reports it to the entry point.
#pragma once

#include <jni.h>

#include <cstdint>
#include <string>

struct ErrorRecord {
  JNIEnv* env = nullptr;  // set and read by the entry point only
  int32_t code = 0;       // 0 while nothing failed
  std::string message;    // a copy: the failing stream may be gone when it is read
  std::string file;
  int32_t line = 0;       // the check number of the failed check
};
