// Basic types shared by the stream runtime and its clients.
#pragma once

#include <cstdint>

// Element formats. Every stream and constant of this runtime holds one 32-bit
// integer per element.
enum BRformat : int32_t {
  BR_FORMAT_INT_1 = 8,
};

// Error codes held by streams. 0 is no error; any other value is a failure.
enum BRerror : int32_t {
  BR_NO_ERROR = 0,
  BR_ERROR_DECLARATION = 1,     // a stream or kernel was declared with unsupported parameters
  BR_ERROR_READ = 2,            // copying host memory into a stream failed
  BR_ERROR_WRITE = 3,           // copying a stream out into host memory failed
  BR_ERROR_KERNEL = 4,          // a kernel run failed
  BR_ERROR_DOMAIN = 5,          // a run's domain does not fit its output stream
  BR_ERROR_INVALID_PARAMETER = 6,  // a missing stream or a null host address
  BR_ERROR_BACKEND = 7,         // the selected backend is unknown or cannot run the kernel
};

struct uint4 {
  uint32_t x = 0, y = 0, z = 0, w = 0;
};

namespace brook {

// A small fixed-size vector, as returned by __indexof.
template <typename T, int N>
struct vec {
  T v[N] = {};
  constexpr T& operator[](int i) { return v[i]; }
  constexpr const T& operator[](int i) const { return v[i]; }
};

}  // namespace brook
