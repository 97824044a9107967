// 32-bit integer arithmetic as the GPU does it: every result keeps the low
// 32 bits, and division is total. The CPU forms use these helpers so that
// they never trap and compute the same word as the pass programs.
#pragma once

#include <cstdint>

namespace kernels {

constexpr int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int32_t wrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Division truncated toward zero, built from unsigned division of the
// magnitudes. Equal to C++ `a / b` wherever that is defined; otherwise
// a divisor of 0 gives the unsigned quotient 0xFFFFFFFF (then signed by
// a's sign) and INT_MIN / -1 gives INT_MIN, instead of a trap.
constexpr int32_t signedQuotient(int32_t a, int32_t b) {
  // |x| as max(x, -x) with wrap: |INT_MIN| is 0x80000000 read unsigned.
  const uint32_t magnitudeA = static_cast<uint32_t>(a < 0 ? wrapSub(0, a) : a);
  const uint32_t magnitudeB = static_cast<uint32_t>(b < 0 ? wrapSub(0, b) : b);
  const uint32_t m = magnitudeB == 0 ? 0xFFFFFFFFu : magnitudeA / magnitudeB;
  const bool negative = ((static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b)) & 0x80000000u) != 0;
  return static_cast<int32_t>(negative ? 0u - m : m);
}

}  // namespace kernels
