// The ALU opcodes as functions of one lane. Lanes are untyped 32-bit values:
// integer opcodes compute in uint32_t and keep the low 32 bits (wrap-around,
// never undefined behaviour); signed opcodes reinterpret the bits as two's
// complement; float opcodes reinterpret them as IEEE single precision and
// round to nearest.
#pragma once

#include <bit>
#include <cstdint>

namespace brook::il::lane {

inline float asFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
inline uint32_t asBits(float value) { return std::bit_cast<uint32_t>(value); }
inline int32_t asSigned(uint32_t bits) { return static_cast<int32_t>(bits); }

inline constexpr uint32_t kTrue = 0xFFFFFFFFu;
inline constexpr uint32_t kFalse = 0;
inline constexpr uint32_t kSignBit = 0x80000000u;

// Source negate modifiers: integer opcodes negate in two's complement (as
// inegate does, below), float opcodes flip the sign bit (so -0.0 and NaN
// signs flip too).
inline uint32_t negateFloat(uint32_t a) { return a ^ kSignBit; }

// mov: copies the 32 bits unchanged.
inline uint32_t mov(uint32_t a) { return a; }

// add, mul: float a + b, a * b.
inline uint32_t add(uint32_t a, uint32_t b) { return asBits(asFloat(a) + asFloat(b)); }
inline uint32_t mul(uint32_t a, uint32_t b) { return asBits(asFloat(a) * asFloat(b)); }

// itof: signed integer to the nearest float (ties to even), e.g. 16777217 -> 16777216.0f.
inline uint32_t itof(uint32_t a) { return asBits(static_cast<float>(asSigned(a))); }

// ftoi: float to signed integer, truncating toward zero; NaN gives 0 and
// values outside the int32 range saturate to INT32_MIN / INT32_MAX.
inline uint32_t ftoi(uint32_t a) {
  const float f = asFloat(a);
  if (f != f) return 0;
  if (f >= 2147483648.0f) return 0x7FFFFFFFu;
  if (f < -2147483648.0f) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(f));
}

// iadd, imul: a + b, a * b modulo 2^32 (imul keeps the low 32 bits).
inline uint32_t iadd(uint32_t a, uint32_t b) { return a + b; }
inline uint32_t imul(uint32_t a, uint32_t b) { return a * b; }

// inegate: -a modulo 2^32, so inegate(INT32_MIN) == INT32_MIN.
inline uint32_t inegate(uint32_t a) { return 0u - a; }

// imax, imin: signed maximum / minimum.
inline uint32_t imax(uint32_t a, uint32_t b) { return asSigned(a) >= asSigned(b) ? a : b; }
inline uint32_t imin(uint32_t a, uint32_t b) { return asSigned(a) <= asSigned(b) ? a : b; }

// umax, umin: unsigned maximum / minimum.
inline uint32_t umax(uint32_t a, uint32_t b) { return a >= b ? a : b; }
inline uint32_t umin(uint32_t a, uint32_t b) { return a <= b ? a : b; }

// udiv: unsigned a / b, rounding down. The lane-wise guard makes division
// total: a zero divisor gives 0xFFFFFFFF instead of trapping, and lanes that
// are masked off (holding any value) are divided too.
inline uint32_t udiv(uint32_t a, uint32_t b) { return b == 0 ? 0xFFFFFFFFu : a / b; }

// ixor, and, ior: bitwise.
inline uint32_t ixor(uint32_t a, uint32_t b) { return a ^ b; }
inline uint32_t bitAnd(uint32_t a, uint32_t b) { return a & b; }
inline uint32_t ior(uint32_t a, uint32_t b) { return a | b; }

// Shift counts use only their low 5 bits: a shift by 32 is a shift by 0,
// by 33 a shift by 1, by -1 a shift by 31.
inline uint32_t shiftCount(uint32_t b) { return b & 31u; }

// ishl: a << count.
inline uint32_t ishl(uint32_t a, uint32_t b) { return a << shiftCount(b); }

// ishr: arithmetic a >> count (copies of the sign bit shift in).
inline uint32_t ishr(uint32_t a, uint32_t b) { return static_cast<uint32_t>(asSigned(a) >> shiftCount(b)); }

// ushr: logical a >> count (zeros shift in).
inline uint32_t ushr(uint32_t a, uint32_t b) { return a >> shiftCount(b); }

// ieq, ine, ige, ilt: signed comparisons giving 0xFFFFFFFF (true) or 0 (false).
inline uint32_t ieq(uint32_t a, uint32_t b) { return a == b ? kTrue : kFalse; }
inline uint32_t ine(uint32_t a, uint32_t b) { return a != b ? kTrue : kFalse; }
inline uint32_t ige(uint32_t a, uint32_t b) { return asSigned(a) >= asSigned(b) ? kTrue : kFalse; }
inline uint32_t ilt(uint32_t a, uint32_t b) { return asSigned(a) < asSigned(b) ? kTrue : kFalse; }

// cmov_logical: cond != 0 ? a : b.
inline uint32_t cmovLogical(uint32_t cond, uint32_t a, uint32_t b) { return cond != 0 ? a : b; }

}  // namespace brook::il::lane
