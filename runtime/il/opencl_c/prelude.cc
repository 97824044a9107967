// The helper functions each kernel form calls: one per opcode meaning, the
// OpenCL C twin of its lane function in lane_ops.h (in the same order, each
// named in the ALU table, alu_table.h) or sampler.h. Integer
// arithmetic is unsigned so that it wraps; everything an OpenCL C compiler
// might leave undefined (division by zero, out-of-range conversions) is
// guarded. Both texts expect IL_DEFAULT_NAN to be defined before them.
#include "runtime/il/opencl_c/prelude.h"

namespace brook::il::opencl_c {
namespace {

// One element per work-item: every value is a uint.
constexpr std::string_view kElementPrelude = R"(#pragma OPENCL FP_CONTRACT OFF

static inline int il_is_nan(uint a) { return (a & 0x7FFFFFFFu) > 0x7F800000u; }
/* A NaN result is the first NaN operand made quiet, else the host's NaN for an
   invalid operation, as the host's own float instructions give. */
static inline uint il_host_nan(uint a, uint b, uint r) {
  if (il_is_nan(a)) return a | 0x00400000u;
  if (il_is_nan(b)) return b | 0x00400000u;
  return il_is_nan(r) ? IL_DEFAULT_NAN : r;
}
static inline uint il_bool(int c) { return c ? 0xFFFFFFFFu : 0u; }
static inline uint il_mov(uint a) { return a; }
static inline uint il_add(uint a, uint b) { return il_host_nan(a, b, as_uint(as_float(a) + as_float(b))); }
static inline uint il_mul(uint a, uint b) { return il_host_nan(a, b, as_uint(as_float(a) * as_float(b))); }
static inline uint il_itof(uint a) { return as_uint(convert_float_rte(as_int(a))); }
static inline uint il_ftoi(uint a) {
  const float f = as_float(a);
  if (il_is_nan(a)) return 0u;
  if (f >= 2147483648.0f) return 0x7FFFFFFFu;
  if (f < -2147483648.0f) return 0x80000000u;
  return (uint)(int)f;
}
static inline uint il_iadd(uint a, uint b) { return a + b; }
static inline uint il_imul(uint a, uint b) { return a * b; }
static inline uint il_inegate(uint a) { return 0u - a; }
static inline uint il_imax(uint a, uint b) { return as_int(a) >= as_int(b) ? a : b; }
static inline uint il_imin(uint a, uint b) { return as_int(a) <= as_int(b) ? a : b; }
static inline uint il_umax(uint a, uint b) { return a >= b ? a : b; }
static inline uint il_umin(uint a, uint b) { return a <= b ? a : b; }
/* prevent divide-by-zero: a zero divisor gives all ones */
static inline uint il_udiv(uint a, uint b) { return b == 0u ? 0xFFFFFFFFu : a / (b == 0u ? 1u : b); }
static inline uint il_ixor(uint a, uint b) { return a ^ b; }
static inline uint il_and(uint a, uint b) { return a & b; }
static inline uint il_ior(uint a, uint b) { return a | b; }
static inline uint il_ishl(uint a, uint b) { return a << (b & 31u); }
static inline uint il_ishr(uint a, uint b) { return as_uint(as_int(a) >> (b & 31u)); }
static inline uint il_ushr(uint a, uint b) { return a >> (b & 31u); }
static inline uint il_ieq(uint a, uint b) { return il_bool(a == b); }
static inline uint il_ine(uint a, uint b) { return il_bool(a != b); }
static inline uint il_ige(uint a, uint b) { return il_bool(as_int(a) >= as_int(b)); }
static inline uint il_ilt(uint a, uint b) { return il_bool(as_int(a) < as_int(b)); }
static inline uint il_cmov(uint c, uint a, uint b) { return c != 0u ? a : b; }
/* Point sampling: floor(coord) clamped to [0, size-1], NaN reads index 0. */
static inline uint il_texel_index(uint coord_bits, uint size) {
  const float coord = as_float(coord_bits);
  if (!(coord >= 1.0f)) return 0u;
  if (coord >= convert_float_rte(size)) return size - 1u;
  return min((uint)coord, size - 1u);
}
static inline uint il_sample(__global const uint* restrict data, uint width, uint height, uint pitch,
                             uint u, uint v) {
  return data[(ulong)il_texel_index(v, height) * pitch + il_texel_index(u, width)];
}
)";

// kLanes elements per work-item: every value is a V, one word per lane, and
// conditions are an M with all bits set in the lanes where they hold.
constexpr std::string_view kLanePrelude = R"(#pragma OPENCL FP_CONTRACT OFF
#ifdef cl_khr_fp64
#pragma OPENCL EXTENSION cl_khr_fp64 : enable
#endif
#define IL_LANES 16
typedef uint16 V;
typedef int16 M;
#define IL_INLINE static inline __attribute__((always_inline))
__constant uint il_lane_numbers[IL_LANES] = {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u};

/* Through bytes, which device compilers reduce to a mask test. */
IL_INLINE int il_any(M m) { const ulong2 b = as_ulong2(convert_char16(m)); return (b.x | b.y) != 0ul; }
IL_INLINE int il_all(M m) { const ulong2 b = as_ulong2(convert_char16(m)); return (b.x & b.y) == ~0ul; }
IL_INLINE uint il_largest_lane(V v) {
  const uint8 a = max(v.lo, v.hi); const uint4 b = max(a.lo, a.hi); const uint2 c = max(b.lo, b.hi);
  return max(c.x, c.y);
}
IL_INLINE M il_is_nan(V a) { return (a & 0x7FFFFFFFu) > 0x7F800000u; }
/* A NaN result is the first NaN operand made quiet, else the host's NaN for an
   invalid operation, as the host's own float instructions give. */
IL_INLINE V il_host_nan(V a, V b, V r) {
  V out = select(r, (V)IL_DEFAULT_NAN, il_is_nan(r));
  out = select(out, b | 0x00400000u, il_is_nan(b));
  return select(out, a | 0x00400000u, il_is_nan(a));
}
IL_INLINE V il_bool(M c) { return as_uint16(c); }
IL_INLINE V il_mov(V a) { return a; }
IL_INLINE V il_add(V a, V b) { return il_host_nan(a, b, as_uint16(as_float16(a) + as_float16(b))); }
IL_INLINE V il_mul(V a, V b) { return il_host_nan(a, b, as_uint16(as_float16(a) * as_float16(b))); }
IL_INLINE V il_itof(V a) { return as_uint16(convert_float16_rte(as_int16(a))); }
IL_INLINE V il_ftoi(V a) {
  const float16 f = as_float16(a);
  V r = as_uint16(convert_int16_sat_rtz(f));
  r = select(r, (V)0x7FFFFFFFu, f >= 2147483648.0f);
  r = select(r, (V)0x80000000u, f < -2147483648.0f);
  return select(r, (V)0u, il_is_nan(a));
}
IL_INLINE V il_iadd(V a, V b) { return a + b; }
IL_INLINE V il_imul(V a, V b) { return a * b; }
IL_INLINE V il_inegate(V a) { return 0u - a; }
IL_INLINE V il_imax(V a, V b) { return as_uint16(max(as_int16(a), as_int16(b))); }
IL_INLINE V il_imin(V a, V b) { return as_uint16(min(as_int16(a), as_int16(b))); }
IL_INLINE V il_umax(V a, V b) { return max(a, b); }
IL_INLINE V il_umin(V a, V b) { return min(a, b); }
/* prevent divide-by-zero: a zero divisor gives all ones. Vector integer
   division is done lane by lane on CPUs; the quotient of two 32-bit words in
   double precision, truncated, is the exact integer quotient. */
IL_INLINE V il_udiv(V a, V b) {
  const M zero = b == 0u;
  const V divisor = select(b, (V)1u, zero);
#ifdef cl_khr_fp64
  const V q = convert_uint16_sat_rtz(convert_double16(a) / convert_double16(divisor));
#else
  const V q = a / divisor;
#endif
  return select(q, (V)0xFFFFFFFFu, zero);
}
IL_INLINE V il_ixor(V a, V b) { return a ^ b; }
IL_INLINE V il_and(V a, V b) { return a & b; }
IL_INLINE V il_ior(V a, V b) { return a | b; }
IL_INLINE V il_ishl(V a, V b) { return a << (b & 31u); }
IL_INLINE V il_ishr(V a, V b) { return as_uint16(as_int16(a) >> as_int16(b & 31u)); }
IL_INLINE V il_ushr(V a, V b) { return a >> (b & 31u); }
IL_INLINE V il_ieq(V a, V b) { return il_bool(a == b); }
IL_INLINE V il_ine(V a, V b) { return il_bool(a != b); }
IL_INLINE V il_ige(V a, V b) { return il_bool(as_int16(a) >= as_int16(b)); }
IL_INLINE V il_ilt(V a, V b) { return il_bool(as_int16(a) < as_int16(b)); }
IL_INLINE V il_cmov(V c, V a, V b) { return select(b, a, c != 0u); }
/* Point sampling: floor(coord) clamped to [0, size-1], NaN reads index 0. */
IL_INLINE V il_texel_index(V coord_bits, uint size) {
  const float16 coord = as_float16(coord_bits);
  V index = min(convert_uint16_sat_rtz(coord), (V)(size - 1u));
  index = select(index, (V)(size - 1u), coord >= convert_float_rte(size));
  return select(index, (V)0u, !(coord >= 1.0f));
}
/* When the active lanes read neighbouring texels in lane order, or all one
   texel, one load serves them; otherwise each lane reads its own. Inactive
   lanes' words are never used, so they do not decide; every index is inside
   the buffer, whose last texel is `last`. The common cases start from lane
   0's texel, and the others are kept out of line, where the compiler cannot
   hoist their work into the common ones. */
__attribute__((noinline)) static V il_gather_any(__global const uint* restrict data, V index, M active, uint last) {
  const V lane = vload16(0, il_lane_numbers);
  const uint start = il_largest_lane(select((V)0u, index - lane, active));
  if (last >= IL_LANES - 1u && start <= last - (IL_LANES - 1u) && il_all((index == start + lane) | ~active)) {
    return vload16(0, data + start);
  }
  const uint one = il_largest_lane(select((V)0u, index, active));
  if (il_all((index == one) | ~active)) return (V)data[one];
  return (V)(data[index.s0], data[index.s1], data[index.s2], data[index.s3], data[index.s4], data[index.s5],
             data[index.s6], data[index.s7], data[index.s8], data[index.s9], data[index.sa], data[index.sb],
             data[index.sc], data[index.sd], data[index.se], data[index.sf]);
}
IL_INLINE V il_gather(__global const uint* restrict data, V index, M active, uint last) {
  const uint start = index.s0;
  if (last >= IL_LANES - 1u && start <= last - (IL_LANES - 1u) &&
      il_all((index == start + vload16(0, il_lane_numbers)) | ~active)) {
    return vload16(0, data + start);
  }
  if (il_all((index == start) | ~active)) return (V)data[start];
  return il_gather_any(data, index, active, last);
}
IL_INLINE V il_sample(__global const uint* restrict data, uint width, uint height, uint pitch, V u, V v, M active) {
  return il_gather(data, il_texel_index(v, height) * pitch + il_texel_index(u, width), active,
                   (height - 1u) * pitch + width - 1u);
}
/* Instruction counts: each lane's count since the last fold is a V, kept at or
   below `limit` at every check; a lane above it adds its count to `spent`
   (64 bits), and the run is over budget when some lane's total exceeds it.
   Returns whether it does. */
IL_INLINE int il_fold_budget(V* n, ulong16* spent, uint* limit, ulong budget) {
  *spent += convert_ulong16(*n);
  *n = 0u;
  const ulong16 left = (ulong16)budget - min(*spent, (ulong16)budget);
  if (il_any(convert_int16(*spent > budget))) return 1;
  const ulong8 a = min(left.lo, left.hi); const ulong4 b = min(a.lo, a.hi); const ulong2 c = min(b.lo, b.hi);
  *limit = (uint)min(min(c.x, c.y), (ulong)0x7FFFFFFFu);
  return 0;
}
)";

}  // namespace

// The view points at a string literal, so it stays valid for the whole run and the caller frees
// nothing. In this text the order of tests carries the guards. il_ftoi tests NaN first because a
// NaN fails both range comparisons and would reach the cast; 3e9 gives 0x7FFFFFFF. il_udiv swaps a
// zero divisor for 1 inside the division as well, so the division itself stays defined. Shift
// counts keep their low five bits, so 33 shifts by 1. In il_texel_index, !(coord >= 1.0f) catches
// NaN, negatives and fractions below 1 in one test.
std::string_view elementPrelude() { return kElementPrelude; }
// Here select(x, y, m) takes y in the lanes where m is set, so the last select wins: il_host_nan
// applies operand a last to give it priority over b. il_gather tests last >= 15 before
// subtracting, so the bound cannot wrap; with last = 99 a 16-word load may start at 84 but not 85.
// il_gather_any takes the largest index - lane among active lanes, which finds the start even when
// lane 0 is inactive. il_fold_budget sets the limit from the lane with least left: budget 1000 and
// a highest spent of 900 give 100.
std::string_view lanePrelude() { return kLanePrelude; }

}  // namespace brook::il::opencl_c
