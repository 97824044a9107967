// Compiled once per vector instruction set; the best one the running machine
// supports is chosen at the first call.
// The code keeps vectors in arrays and structs, which Arm's scalable (SVE)
// vectors cannot be; on Arm it is compiled for NEON's fixed 128 bits, which
// every 64-bit Arm processor has, SVE ones included.
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/fast_blur_simd.cc"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "kernels/fast_blur_simd.h"
#include "kernels/float_quotient.h"
#include "kernels/int32_arithmetic.h"
#include "kernels/window_sum.h"

HWY_BEFORE_NAMESPACE();
// Highway's AVX3_DL target is the processors that also have the 512-bit
// dot products (every one it accepts has them); its target string names only
// their 256-bit form.
#if HWY_TARGET == HWY_AVX3_DL
#pragma GCC target("avx512vnni")
#endif
namespace kernels::fast {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR

// Machines without 128-bit vectors: the element functions' arithmetic, one
// word at a time, over the chunk's plain rows.
int32_t weightOfTap(const PassSetup& setup, int32_t t) {
  const auto half = [&](const uint32_t* pairs) {
    return static_cast<int16_t>(static_cast<uint16_t>(pairs[t / 2] >> ((t & 1) * 16)));
  };
  const int32_t high = setup.pairsHigh != nullptr ? half(setup.pairsHigh) : 0;
  return wrapAdd(half(setup.pairsLow), wrapMul(high, 65536));
}

void ComputeChunk(const PassSetup& setup, const Chunk& chunk) {
  for (int32_t k = 0; k < chunk.columnCount; ++k) {
    const int32_t b = chunk.firstColumn + k;
    const Window window = clippedWindow(b, setup.radius, setup.columns);
    for (int32_t j = 0; j < chunk.rowCount; ++j) {
      const uint32_t* row =
          setup.source + static_cast<size_t>(chunk.firstRow + j) * static_cast<size_t>(setup.columns);
      const auto sums = [&] {
        return windowSums(
            window, [&](int32_t i) { return weightOfTap(setup, i + setup.reach); }, [&](int32_t i) { return row[b + i]; });
      };
      uint32_t word;
      if (setup.kind == PassKind::Horizontal) {
        word = horizontalWord(row[b], sums());
      } else {
        word = isKeyedOut(row[b]) ? filledWord(sums(), setup.fillColor, setup.mix) : 0u;
      }
      chunk.outputRuns[k][j] = word;
    }
  }
}

#else

using DU = hn::ScalableTag<uint32_t>;
using DI = hn::ScalableTag<int32_t>;
using DI16 = hn::Repartition<int16_t, DI>;
using DH = hn::Half<DI>;
using DF = hn::Repartition<double, DI>;
using DF32 = hn::Repartition<float, DI>;
using VU = hn::Vec<DU>;
using VF = hn::Vec<DF>;
using VF32 = hn::Vec<DF32>;

// Sums of channel · weight over pairs of taps, as 32-bit words: each 32-bit
// lane of `pairs` holds two 8-bit channel values in 16-bit halves, and
// `weights` two signed 16-bit weights. The products and their pair sums are
// exact in 32 bits.
HWY_INLINE VU PairProducts(VU pairs, VU weights) {
  const DI di;
  const DI16 d16;
  hn::Vec<DI> odd = hn::Zero(di);
  const hn::Vec<DI> even =
      hn::ReorderWidenMulAccumulate(di, hn::BitCast(d16, pairs), hn::BitCast(d16, weights), hn::Zero(di), odd);
  return hn::BitCast(DU(), hn::RearrangeToOddPlusEven(even, odd));
}

// sums + PairProducts(pairs, weights), in one instruction where there is one.
HWY_INLINE VU AddPairProducts(VU sums, VU pairs, VU weights) {
#if HWY_TARGET == HWY_AVX3_DL
  return VU{_mm512_dpwssd_epi32(sums.raw, pairs.raw, weights.raw)};
#else
  return hn::Add(sums, PairProducts(pairs, weights));
#endif
}

// Floats far inside the int32 range, truncated toward zero: the conversion
// instruction alone, without the fix-up ConvertTo adds for values outside.
HWY_INLINE VU TruncateSmall(VF32 v) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
  return VU{_mm512_cvttps_epi32(v.raw)};
#elif HWY_ARCH_X86 && HWY_TARGET == HWY_AVX2
  return VU{_mm256_cvttps_epi32(v.raw)};
#elif HWY_ARCH_X86 && (HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3)
  return VU{_mm_cvttps_epi32(v.raw)};
#else
  return hn::BitCast(DU(), hn::ConvertTo(DI(), v));
#endif
}

// Room in the per-column tables for the columns of whole vectors past the
// chunk's last.
constexpr int32_t kTableColumns = kChunkColumns + kMaxLanes;
// Vectors of the narrowest width (4 lanes) that one chunk holds.
constexpr int32_t kTableVectors = kChunkColumns / 4;

// How one vector of output columns divides its sums.
struct VectorDivision {
  // Every lane has the same divisor, of magnitude 2 or more (inside a row
  // all windows are whole): then one multiplier and shift divide the vector.
  bool shared;
  uint32_t sharedMultiplier;
  int sharedShift;
  // Shared, the sums never negative, and a float reciprocal of the divisor
  // exact for every sum (float_quotient.h): one float multiply instead.
  bool floatShared;
  float sharedReciprocal;
  // No lane divides by 0.
  bool noZeroDivisor;
};

// Each output column's divisor (its window's weight sum) in the forms the
// three divisions read, laid out for vector loads, and what each vector of
// columns may use:
//  - shared: one multiplier for the whole vector (VectorDivision);
//  - per lane, for sums that are never negative: a multiplier and shift per
//    column for divisors of 2 or more, the sum itself for 1;
//  - general, for any sums: the magnitudes divided in double precision.
struct DivisorTable {
  HWY_ALIGN uint32_t divisor[kTableColumns];          // the divisor's bits: its sign signs the quotient
  HWY_ALIGN uint32_t zeroMask[kTableColumns];         // all ones where the divisor is 0
  HWY_ALIGN uint32_t oneMask[kTableColumns];          // per lane: all ones where the divisor is 1
  HWY_ALIGN uint32_t laneMultiplier[kTableColumns];   // per lane, divisors of 2 or more
  HWY_ALIGN uint32_t laneShift[kTableColumns];
  HWY_ALIGN double magnitude[kTableColumns];          // general: |divisor|, 1 in place of 0
  VectorDivision vectors[kTableVectors];
};

// Division of a dividend below 2^31 by d >= 2 as a multiply: with
// l = ceil(log2 d) and m = ceil(2^(31 + l) / d), which fits 32 bits,
// n / d = ((n · m) >> 32) >> (l − 1).
void magicFor31Bits(uint32_t d, uint32_t& multiplier, int& shift) {
  const int l = std::bit_width(d - 1);
  multiplier = static_cast<uint32_t>(((uint64_t{1} << (31 + l)) + d - 1) / d);
  shift = l - 1;
}

// Division of any 32-bit magnitude by d >= 2 as a multiply: with
// l = ceil(log2 d) and m = floor(2^32 · (2^l − d) / d) + 1,
// n / d = (((n − t) >> 1) + t) >> (l − 1) where t = (n · m) >> 32.
void magicFor(uint32_t d, uint32_t& multiplier, int& shift) {
  const int l = std::bit_width(d - 1);
  multiplier = static_cast<uint32_t>((uint64_t{1} << 32) * ((uint64_t{1} << l) - d) / d + 1);
  shift = l - 1;
}

// The high 32 bits of each lane's 64-bit product with its multiplier (the
// same in every lane or one per lane).
HWY_INLINE VU MulHigh(VU n, VU multiplier) {
  const DU du;
  const hn::Repartition<uint64_t, DU> d64;
  const auto even = hn::MulEven(n, multiplier);
  const auto odd = hn::MulEven(hn::BitCast(du, hn::ShiftRight<32>(hn::BitCast(d64, n))),
                               hn::BitCast(du, hn::ShiftRight<32>(hn::BitCast(d64, multiplier))));
  return hn::OddEven(hn::BitCast(du, odd), hn::BitCast(du, hn::ShiftRight<32>(even)));
}

// n / d for dividends below 2^31 with a divisor per lane: the multiply of
// magicFor31Bits for d >= 2, n itself for d = 1, 0xFFFFFFFF for d = 0.
HWY_INLINE VU LaneQuotient(VU n, VU multiplier, VU shift, VU one, VU zero) {
  const VU q = hn::IfThenElse(hn::MaskFromVec(one), n, hn::operator>>(MulHigh(n, multiplier), shift));
  return hn::Or(q, zero);
}

// The same total signed division as Quotient for a divisor of magnitude 2
// or more given by its multiplier and shift.
HWY_INLINE VU MagicQuotient(VU sum, VU multiplier, int shift, VU bits) {
  const DU du;
  const DI di;
  // |x| as max(x, −x) with wrap: |INT_MIN| reads 0x80000000 unsigned.
  const VU n = hn::BitCast(du, hn::Abs(hn::BitCast(di, sum)));
  const VU t = MulHigh(n, multiplier);
  const VU magnitude = hn::ShiftRightSame(hn::Add(hn::ShiftRight<1>(hn::Sub(n, t)), t), shift);
  const VU negative = hn::BitCast(du, hn::BroadcastSignBit(hn::BitCast(di, hn::Xor(sum, bits))));
  return hn::Sub(hn::Xor(magnitude, negative), negative);
}

// The total signed division of the lanes of `sum` by the divisors d (given
// as magnitude halves, zero mask and bits), truncating toward zero. Both
// magnitudes are at most 2^31, so the double quotient floors exactly; a zero
// divisor gives the magnitude 0xFFFFFFFF, signed by the dividend's sign.
HWY_INLINE VU Quotient(VU sum, VF divisorLow, VF divisorHigh, VU zero, VU bits) {
  const DU du;
  const DI di;
  const DH dh;
  const DF df;
  const hn::Vec<DI> s = hn::BitCast(di, sum);
  const VF offset = hn::Set(df, 2147483648.0);
  const VF low = hn::Floor(hn::Div(hn::Abs(hn::PromoteTo(df, hn::LowerHalf(dh, s))), divisorLow));
  const VF high = hn::Floor(hn::Div(hn::Abs(hn::PromoteTo(df, hn::UpperHalf(dh, s))), divisorHigh));
  // Quotients lie in [0, 2^31]; shifted down by 2^31 they fit int32 exactly.
  const hn::Vec<DI> shifted =
      hn::Combine(di, hn::DemoteTo(dh, hn::Sub(high, offset)), hn::DemoteTo(dh, hn::Sub(low, offset)));
  const VU magnitude = hn::Or(hn::Xor(hn::BitCast(du, shifted), hn::Set(du, 0x80000000u)), zero);
  const VU negative = hn::BitCast(du, hn::BroadcastSignBit(hn::BitCast(di, hn::Xor(sum, bits))));
  return hn::Sub(hn::Xor(magnitude, negative), negative);
}

// Transposes the 8x8 block of words rows[0..7] (8 lanes each) in place: lane
// l of row r becomes lane r of row l.
template <class D8>
HWY_INLINE void Transpose8x8(D8 d, hn::Vec<D8> rows[8]) {
  const hn::Repartition<uint64_t, D8> d64;
  hn::Vec<D8> pairs[8];
  #pragma GCC unroll 8
  for (int i = 0; i < 8; i += 2) {
    pairs[i] = hn::InterleaveLower(d, rows[i], rows[i + 1]);      // r0 r1 r0 r1 per 128-bit block, lanes 0,1 | 4,5
    pairs[i + 1] = hn::InterleaveUpper(d, rows[i], rows[i + 1]);  // lanes 2,3 | 6,7
  }
  hn::Vec<D8> quads[8];
  #pragma GCC unroll 8
  for (int h = 0; h < 8; h += 4) {
    #pragma GCC unroll 8
    for (int u = 0; u < 2; ++u) {
      const auto a = hn::BitCast(d64, pairs[h + u]), b = hn::BitCast(d64, pairs[h + 2 + u]);
      quads[h + 2 * u] = hn::BitCast(d, hn::InterleaveLower(d64, a, b));      // lane 2u | 2u + 4 of four rows
      quads[h + 2 * u + 1] = hn::BitCast(d, hn::InterleaveUpper(d64, a, b));  // lane 2u + 1 | 2u + 5
    }
  }
  #pragma GCC unroll 8
  for (int l = 0; l < 4; ++l) {
    rows[l] = hn::ConcatLowerLower(d, quads[4 + l], quads[l]);
    rows[l + 4] = hn::ConcatUpperUpper(d, quads[4 + l], quads[l]);
  }
}

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
// Transposes the 16x16 block of words rows[0..15] in place: lane l of row r
// becomes lane r of row l. Four rounds of 16 shuffles: pairs of words, pairs
// of those, then 128-bit blocks twice.
HWY_INLINE void Transpose16x16(__m512i rows[16]) {
  __m512i t[16];
  #pragma GCC unroll 16
  for (int i = 0; i < 16; i += 2) {
    t[i] = _mm512_unpacklo_epi32(rows[i], rows[i + 1]);
    t[i + 1] = _mm512_unpackhi_epi32(rows[i], rows[i + 1]);
  }
  // s[4g + m], block b: rows 4g .. 4g + 3 of column 4b + m.
  __m512i s[16];
  #pragma GCC unroll 16
  for (int g = 0; g < 16; g += 4) {
    s[g] = _mm512_unpacklo_epi64(t[g], t[g + 2]);
    s[g + 1] = _mm512_unpackhi_epi64(t[g], t[g + 2]);
    s[g + 2] = _mm512_unpacklo_epi64(t[g + 1], t[g + 3]);
    s[g + 3] = _mm512_unpackhi_epi64(t[g + 1], t[g + 3]);
  }
  // Row 4b + m is block b of s[m], s[4 + m], s[8 + m], s[12 + m].
  #pragma GCC unroll 16
  for (int m = 0; m < 4; ++m) {
    const __m512i x0 = _mm512_shuffle_i32x4(s[m], s[4 + m], 0x44), x1 = _mm512_shuffle_i32x4(s[m], s[4 + m], 0xEE);
    const __m512i y0 = _mm512_shuffle_i32x4(s[8 + m], s[12 + m], 0x44);
    const __m512i y1 = _mm512_shuffle_i32x4(s[8 + m], s[12 + m], 0xEE);
    rows[m] = _mm512_shuffle_i32x4(x0, y0, 0x88);
    rows[4 + m] = _mm512_shuffle_i32x4(x0, y0, 0xDD);
    rows[8 + m] = _mm512_shuffle_i32x4(x1, y1, 0x88);
    rows[12 + m] = _mm512_shuffle_i32x4(x1, y1, 0xDD);
  }
}

// StoreTileColumns for groups of 16 runs, 16 rows at a time: each run's
// piece of a block is one 64-byte line, streamed when it starts one (and
// `streaming` allows it). Rows past the last whole block are stored one word
// at a time. Returns the runs done.
HWY_INLINE int32_t StoreTileColumns16(const uint32_t (&tile)[kTileRows][kChunkColumns], int32_t tileRows,
                                      const Chunk& chunk, int32_t j0, bool streaming) {
  const int32_t blockRows = tileRows / 16 * 16;
  int32_t k = 0;
  for (; blockRows > 0 && k + 16 <= chunk.columnCount; k += 16) {
    // The runs' pointers are read once: the stores may alias anything.
    uint32_t* runs[16];
    bool lineStart[16];
    #pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      runs[i] = chunk.outputRuns[k + i] + j0;
      lineStart[i] = streaming && reinterpret_cast<uintptr_t>(runs[i]) % 64 == 0;
    }
    for (int32_t j = 0; j < blockRows; j += 16) {
      __m512i block[16];
      #pragma GCC unroll 16
      for (int r = 0; r < 16; ++r) block[r] = _mm512_load_si512(&tile[j + r][k]);
      Transpose16x16(block);
      #pragma GCC unroll 16
      for (int i = 0; i < 16; ++i) {
        if (lineStart[i]) {
          _mm512_stream_si512(reinterpret_cast<__m512i*>(runs[i] + j), block[i]);
        } else {
          _mm512_storeu_si512(runs[i] + j, block[i]);
        }
      }
    }
    #pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      for (int32_t j = blockRows; j < tileRows; ++j) runs[i][j] = tile[j][k + i];
    }
  }
  return k;
}
#endif

// Hands each output run its column of the tile. Blocks of 8 runs by 8 rows
// are transposed in registers; a run whose piece of the tile starts a cache
// line gets each whole line of it with streaming stores, which skip reading
// the line first (each run lies in another page, so those reads would
// miss), unless the output is to stay in cache. Rows past the last whole
// block, and runs past the last group of 8, are stored one word at a time.
HWY_INLINE void StoreTileColumns(const uint32_t (&tile)[kTileRows][kChunkColumns], int32_t tileRows,
                                 const Chunk& chunk, int32_t j0, bool streaming) {
  int32_t k = 0;
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
  k = StoreTileColumns16(tile, tileRows, chunk, j0, streaming);
#endif
  const hn::CappedTag<uint32_t, 8> d8;
  if constexpr (hn::MaxLanes(d8) == 8) {
    const int32_t blockRows = tileRows / 8 * 8;
    // Rows whose 64-byte lines this tile writes whole: two blocks each.
    const int32_t lineRows = tileRows / 16 * 16;
    for (; blockRows > 0 && k + 8 <= chunk.columnCount; k += 8) {
      // The runs' pointers are read once: the stores may alias anything.
      uint32_t* runs[8];
      bool lineStart[8];
      #pragma GCC unroll 8
      for (int i = 0; i < 8; ++i) {
        runs[i] = chunk.outputRuns[k + i] + j0;
        lineStart[i] = streaming && reinterpret_cast<uintptr_t>(runs[i]) % 64 == 0;
      }
      for (int32_t j = 0; j < blockRows; j += 8) {
        hn::Vec<decltype(d8)> block[8];
        #pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) block[r] = hn::LoadU(d8, &tile[j + r][k]);
        Transpose8x8(d8, block);
        #pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
          uint32_t* out = runs[i] + j;
          if (lineStart[i] && j < lineRows) {
            hn::Stream(block[i], d8, out);
          } else {
            hn::StoreU(block[i], d8, out);
          }
        }
      }
      #pragma GCC unroll 8
      for (int i = 0; i < 8; ++i) {
        for (int32_t j = blockRows; j < tileRows; ++j) runs[i][j] = tile[j][k + i];
      }
    }
  }
  for (; k < chunk.columnCount; ++k) {
    uint32_t* out = chunk.outputRuns[k] + j0;
    for (int32_t j = 0; j < tileRows; ++j) out[j] = tile[j][k];
  }
}

// The three channel sums of the windows of output columns k .. k + 2·lanes − 1,
// kept in registers over the taps: sums[v][c] is channel c (red, green,
// blue) of the v-th vector of columns.
template <bool kHighWeights>
HWY_INLINE void WindowSums(const PassSetup& setup, const uint32_t* HWY_RESTRICT red,
                           const uint32_t* HWY_RESTRICT green, const uint32_t* HWY_RESTRICT blue, int32_t k,
                           VU sums[2][3]) {
  const DU du;
  const size_t lanes = hn::Lanes(du);
  VU r0 = hn::Zero(du), r1 = r0, g0 = r0, g1 = r0, b0 = r0, b1 = r0;
  VU hr0 = r0, hr1 = r0, hg0 = r0, hg1 = r0, hb0 = r0, hb1 = r0;
  const int32_t pairCount = setup.reach + 1;
  const uint32_t* HWY_RESTRICT pairsLow = setup.pairsLow;
  const uint32_t* HWY_RESTRICT pairsHigh = setup.pairsHigh;
  red += k;
  green += k;
  blue += k;
  for (int32_t q = 0; q < pairCount; ++q) {
    const VU w = hn::Set(du, pairsLow[q]);
    const VU pr0 = hn::LoadU(du, red + 2 * q), pr1 = hn::LoadU(du, red + 2 * q + lanes);
    const VU pg0 = hn::LoadU(du, green + 2 * q), pg1 = hn::LoadU(du, green + 2 * q + lanes);
    const VU pb0 = hn::LoadU(du, blue + 2 * q), pb1 = hn::LoadU(du, blue + 2 * q + lanes);
    r0 = AddPairProducts(r0, pr0, w);
    r1 = AddPairProducts(r1, pr1, w);
    g0 = AddPairProducts(g0, pg0, w);
    g1 = AddPairProducts(g1, pg1, w);
    b0 = AddPairProducts(b0, pb0, w);
    b1 = AddPairProducts(b1, pb1, w);
    if constexpr (kHighWeights) {
      const VU h = hn::Set(du, pairsHigh[q]);
      hr0 = AddPairProducts(hr0, pr0, h);
      hr1 = AddPairProducts(hr1, pr1, h);
      hg0 = AddPairProducts(hg0, pg0, h);
      hg1 = AddPairProducts(hg1, pg1, h);
      hb0 = AddPairProducts(hb0, pb0, h);
      hb1 = AddPairProducts(hb1, pb1, h);
    }
  }
  // weight = low + 65536·high, so each sum is the low sum plus the high one shifted.
  sums[0][0] = hn::Add(r0, hn::ShiftLeft<16>(hr0));
  sums[1][0] = hn::Add(r1, hn::ShiftLeft<16>(hr1));
  sums[0][1] = hn::Add(g0, hn::ShiftLeft<16>(hg0));
  sums[1][1] = hn::Add(g1, hn::ShiftLeft<16>(hg1));
  sums[0][2] = hn::Add(b0, hn::ShiftLeft<16>(hb0));
  sums[1][2] = hn::Add(b1, hn::ShiftLeft<16>(hb1));
}

// Fills the table's per-column entries for columns 0 .. width − 1 of the
// chunk.
void FillColumnDivisors(const PassSetup& setup, const Chunk& chunk, int32_t width, DivisorTable& table) {
  for (int32_t k = 0; k < width; ++k) {
    const int64_t b = int64_t{chunk.firstColumn} + k;
    const int64_t lo = std::max<int64_t>(b - setup.radius, 0) - b;
    const int64_t hi = std::min<int64_t>(b + setup.radius, setup.columns - 1) - b;
    // Columns past the chunk are computed and dropped; they repeat the last
    // column's divisor so that they do not break a shared vector.
    const uint32_t d = k < chunk.columnCount ? setup.prefix[hi + setup.reach + 1] - setup.prefix[lo + setup.reach]
                                             : table.divisor[k - 1];
    const auto signedD = static_cast<int32_t>(d);
    table.divisor[k] = d;
    table.zeroMask[k] = d == 0 ? 0xFFFFFFFFu : 0u;
    table.oneMask[k] = d == 1 ? 0xFFFFFFFFu : 0u;
    table.magnitude[k] = d == 0 ? 1.0 : (signedD < 0 ? -static_cast<double>(signedD) : static_cast<double>(signedD));
    table.laneMultiplier[k] = 0;
    table.laneShift[k] = 0;
    if (setup.nonNegativeSums && d >= 2) {
      int shift = 0;
      magicFor31Bits(d, table.laneMultiplier[k], shift);
      table.laneShift[k] = static_cast<uint32_t>(shift);
    }
  }
}

// Fills the table's per-vector entries from its per-column divisors.
void FillVectorDivisions(const PassSetup& setup, int32_t width, int32_t lanes, DivisorTable& table) {
  // Vectors of whole windows share one divisor: its reciprocal is checked once.
  uint32_t checkedDivisor = 0;
  bool checkedExact = false;
  float checkedReciprocal = 0;
  for (int32_t k = 0; k < width; k += lanes) {
    const uint32_t d = table.divisor[k];
    const uint32_t magnitude = static_cast<int32_t>(d) < 0 ? 0u - d : d;
    VectorDivision& vector = table.vectors[k / lanes];
    vector.shared = magnitude >= 2;
    vector.noZeroDivisor = true;
    for (int32_t l = 0; l < lanes; ++l) {
      vector.shared = vector.shared && table.divisor[k + l] == d;
      vector.noZeroDivisor = vector.noZeroDivisor && table.divisor[k + l] != 0;
    }
    vector.sharedMultiplier = 0;
    vector.sharedShift = 0;
    vector.floatShared = false;
    vector.sharedReciprocal = 0;
    if (!vector.shared) continue;
    if (setup.nonNegativeSums) {
      if (magnitude != checkedDivisor) {
        checkedDivisor = magnitude;
        checkedExact = floatReciprocalFor(magnitude, checkedReciprocal);
      }
      vector.floatShared = checkedExact;
      vector.sharedReciprocal = checkedReciprocal;
    }
    // Sums that are never negative take the shorter unsigned form.
    if (setup.nonNegativeSums) {
      magicFor31Bits(magnitude, vector.sharedMultiplier, vector.sharedShift);
    } else {
      magicFor(magnitude, vector.sharedMultiplier, vector.sharedShift);
    }
  }
}

// The window means of the vector of output columns starting at column kv:
// each channel's sum divided by the column's divisor toward zero, by the
// fastest of the three divisions the table allows.
HWY_INLINE void WindowMeans(const PassSetup& setup, const DivisorTable& table, int32_t kv, int32_t lanes,
                            const VU sums[3], VU means[3]) {
  const DU du;
  const DF df;
  const VectorDivision& vector = table.vectors[kv / lanes];
  const VU divisor = hn::Load(du, table.divisor + kv);
  if (vector.floatShared) {
    const DF32 df32;
    const VF32 reciprocal = hn::Set(df32, vector.sharedReciprocal);
    for (int c = 0; c < 3; ++c) {
      means[c] = TruncateSmall(hn::Mul(hn::ConvertTo(df32, hn::BitCast(DI(), sums[c])), reciprocal));
    }
  } else if (vector.shared) {
    const VU multiplier = hn::Set(du, vector.sharedMultiplier);
    for (int c = 0; c < 3; ++c) {
      means[c] = setup.nonNegativeSums ? hn::ShiftRightSame(MulHigh(sums[c], multiplier), vector.sharedShift)
                                       : MagicQuotient(sums[c], multiplier, vector.sharedShift, divisor);
    }
  } else if (setup.nonNegativeSums) {
    const VU multiplier = hn::Load(du, table.laneMultiplier + kv);
    const VU shift = hn::Load(du, table.laneShift + kv);
    const VU one = hn::Load(du, table.oneMask + kv);
    const VU zero = hn::Load(du, table.zeroMask + kv);
    for (int c = 0; c < 3; ++c) means[c] = LaneQuotient(sums[c], multiplier, shift, one, zero);
  } else {
    const VF magnitudeLow = hn::Load(df, table.magnitude + kv);
    const VF magnitudeHigh = hn::Load(df, table.magnitude + kv + lanes / 2);
    const VU zero = hn::Load(du, table.zeroMask + kv);
    for (int c = 0; c < 3; ++c) means[c] = Quotient(sums[c], magnitudeLow, magnitudeHigh, zero, divisor);
  }
}

// Channel values are ORed into the word unmasked, as the scalar forms do.
HWY_INLINE VU ComposeWords(VU high, const VU channels[3]) {
  return hn::Or(high, hn::Or(hn::ShiftLeft<16>(channels[0]), hn::Or(hn::ShiftLeft<8>(channels[1]), channels[2])));
}

// The horizontal pass's words: each centre's alpha with its window means.
HWY_INLINE VU HorizontalWords(VU centres, const VU means[3]) {
  const DU du;
  return ComposeWords(hn::And(centres, hn::Set(du, kAlphaMask)), means);
}

// What the vertical pass's mix (mix · mean + fill · (1000 − mix)) / 1000
// needs, set up once per chunk.
struct FillMix {
  // Written out so that it is compiled for the target's instruction set, as
  // the vector members' constructors are (GCC otherwise cannot inline them).
  FillMix() {}

  VU mix;
  VU fillTerms[3];  // fill channel · (1000 − mix), wrapping
  // The division by 1000 for any 32-bit value, as MagicQuotient takes it.
  VU thousandMultiplier;
  int thousandShift;
  VU thousand;
  // Where sums are never negative and no lane of a vector divides by 0, its
  // means lie in 0 .. 255, and a mix in 0 .. 1000 keeps the mixed value
  // within the range of the short division by 1000.
  bool shortDivisionFits;
  VU shortMultiplier;
};

HWY_INLINE FillMix MakeFillMix(const PassSetup& setup) {
  const DU du;
  FillMix m;
  m.mix = hn::Set(du, static_cast<uint32_t>(setup.mix));
  const uint32_t keep = 1000u - static_cast<uint32_t>(setup.mix);
  for (int c = 0; c < 3; ++c) m.fillTerms[c] = hn::Set(du, ((setup.fillColor >> (16 - 8 * c)) & 0xFFu) * keep);
  uint32_t multiplier = 0;
  magicFor(1000, multiplier, m.thousandShift);
  m.thousandMultiplier = hn::Set(du, multiplier);
  m.thousand = hn::Set(du, 1000u);
  m.shortDivisionFits = setup.nonNegativeSums && setup.mix >= 0 && setup.mix <= 1000;
  m.shortMultiplier = hn::Set(du, kThousandthMultiplier);
  return m;
}

// The vertical pass's words: opaque mixes of the means with the fill colour
// where the centre is keyed out, 0 where it has alpha.
HWY_INLINE VU FilledWords(const FillMix& m, VU centres, const VU means[3], bool noZeroDivisor) {
  const DU du;
  const VU zeroWord = hn::Zero(du);
  const VU alphaMask = hn::Set(du, kAlphaMask);
  const bool shortDivision = m.shortDivisionFits && noZeroDivisor;
  VU mixed[3];
  for (int c = 0; c < 3; ++c) {
    const VU value = hn::Add(hn::Mul(m.mix, means[c]), m.fillTerms[c]);
    mixed[c] = shortDivision ? hn::ShiftRight<kThousandthShiftOut>(
                                   hn::Mul(hn::ShiftRight<kThousandthShiftIn>(value), m.shortMultiplier))
                             : MagicQuotient(value, m.thousandMultiplier, m.thousandShift, m.thousand);
  }
  return hn::IfThenZeroElse(hn::Ne(hn::And(centres, alphaMask), zeroWord), ComposeWords(alphaMask, mixed));
}

// Whether every one of the 2·lanes centres from `centres` on has alpha: the
// vertical pass then gives 0 for all of them whatever their windows hold.
// Keyed images have large opaque areas, where whole steps need no sums.
HWY_INLINE bool AllCentresOpaque(const uint32_t* centres, size_t lanes) {
  const DU du;
  const VU zeroWord = hn::Zero(du);
  const VU alphaMask = hn::Set(du, kAlphaMask);
  const VU first = hn::And(hn::LoadU(du, centres), alphaMask);
  const VU second = hn::And(hn::LoadU(du, centres + lanes), alphaMask);
  return hn::AllFalse(du, hn::Or(hn::Eq(first, zeroWord), hn::Eq(second, zeroWord)));
}

// The part of each source row one chunk reads: row word p is source column
// firstColumn + p, for p in 0 .. words − 1; only words begin .. end − 1 lie
// inside the source, the others read as 0 and add nothing to any sum.
struct RowSegment {
  int64_t firstColumn;
  int32_t words;
  int32_t begin, end;
};

HWY_INLINE RowSegment SegmentOf(const PassSetup& setup, const Chunk& chunk, int32_t width) {
  RowSegment segment;
  segment.firstColumn = int64_t{chunk.firstColumn} - setup.reach;
  segment.words = width + 2 * setup.reach + 1;
  segment.begin = static_cast<int32_t>(std::max<int64_t>(0, -segment.firstColumn));
  segment.end =
      static_cast<int32_t>(std::min<int64_t>(segment.words + 1, int64_t{setup.columns} - segment.firstColumn));
  return segment;
}

// Source rows fetched ahead of the one being computed.
constexpr int32_t kPrefetchRows = 4;

// Each source row sits in another page: the same segment of a later row
// is fetched while this one is computed.
HWY_INLINE void PrefetchRowAhead(const PassSetup& setup, const uint32_t* from, size_t words) {
  const auto* ahead = reinterpret_cast<const char*>(from + kPrefetchRows * static_cast<size_t>(setup.columns));
  for (size_t byte = 0; byte < words * sizeof(uint32_t) + 63; byte += 64) hwy::Prefetch(ahead + byte);
}

// The segment of source row `sourceRow`. One that lies inside the source
// together with every word the channel split reads is read where it lies.
// Any other is copied into `row`, whose words outside the segment's valid
// part stay 0, and read from there.
HWY_INLINE const uint32_t* RowSegmentWords(const PassSetup& setup, const RowSegment& segment, bool inPlace,
                                           int32_t sourceRow, bool prefetchAhead, uint32_t* HWY_RESTRICT row) {
  const uint32_t* from = setup.source + static_cast<size_t>(sourceRow) * static_cast<size_t>(setup.columns) +
                         segment.firstColumn + segment.begin;
  const auto validWords = static_cast<size_t>(segment.end - segment.begin);
  if (prefetchAhead) PrefetchRowAhead(setup, from, validWords);
  if (inPlace) return from;
  std::memcpy(row + segment.begin, from, validWords * sizeof(uint32_t));
  return row;
}

// Splits a row of words into the three channel planes the window sums read:
// word p of a plane holds the channel of columns p and p + 1 in its low and
// high 16-bit halves.
#if HWY_TARGET == HWY_AVX3_DL
// Byte indices into two vectors of words, v (0 .. 63) and v' (64 .. 127),
// that make lane i of a plane from byte `channel` of word i of v and of word
// i of v'; the zero bytes of the plane come from the mask.
struct alignas(64) ChannelPairIndices {
  uint8_t bytes[64];
  constexpr explicit ChannelPairIndices(int channel) : bytes{} {
    for (int i = 0; i < 16; ++i) {
      bytes[4 * i] = static_cast<uint8_t>(4 * i + channel);
      bytes[4 * i + 2] = static_cast<uint8_t>(64 + 4 * i + channel);
    }
  }
};
constexpr ChannelPairIndices kRedPairs{2}, kGreenPairs{1}, kBluePairs{0};
// Bytes 0 and 2 of every word.
constexpr uint64_t kPairBytes = 0x5555555555555555ull;
#endif

HWY_INLINE void SplitChannelPairs(const uint32_t* HWY_RESTRICT row, int32_t words, uint32_t* HWY_RESTRICT red,
                                  uint32_t* HWY_RESTRICT green, uint32_t* HWY_RESTRICT blue) {
  const DU du;
  const auto lanes = static_cast<int32_t>(hn::Lanes(du));
#if HWY_TARGET == HWY_AVX3_DL
  // One byte permute per plane.
  const __m512i redPairs = _mm512_load_si512(kRedPairs.bytes);
  const __m512i greenPairs = _mm512_load_si512(kGreenPairs.bytes);
  const __m512i bluePairs = _mm512_load_si512(kBluePairs.bytes);
  for (int32_t p = 0; p < words; p += lanes) {
    const __m512i v0 = hn::LoadU(du, row + p).raw;
    const __m512i v1 = hn::LoadU(du, row + p + 1).raw;
    hn::Store(VU{_mm512_maskz_permutex2var_epi8(kPairBytes, v0, redPairs, v1)}, du, red + p);
    hn::Store(VU{_mm512_maskz_permutex2var_epi8(kPairBytes, v0, greenPairs, v1)}, du, green + p);
    hn::Store(VU{_mm512_maskz_permutex2var_epi8(kPairBytes, v0, bluePairs, v1)}, du, blue + p);
  }
#else
  const VU lowByte = hn::Set(du, 0xFFu);
  const VU highPair = hn::Set(du, 0x00FF0000u);
  for (int32_t p = 0; p < words; p += lanes) {
    const VU v0 = hn::LoadU(du, row + p);
    const VU v1 = hn::LoadU(du, row + p + 1);
    hn::Store(hn::Or(hn::And(hn::ShiftRight<16>(v0), lowByte), hn::And(v1, highPair)), du, red + p);
    hn::Store(hn::Or(hn::And(hn::ShiftRight<8>(v0), lowByte), hn::And(hn::ShiftLeft<8>(v1), highPair)), du,
              green + p);
    hn::Store(hn::Or(hn::And(v0, lowByte), hn::And(hn::ShiftLeft<16>(v1), highPair)), du, blue + p);
  }
#endif
}

// One tile row: the words of output columns 0 .. width − 1 for the source
// row whose segment is `row` and whose channel planes the scratch holds.
template <bool kHighWeights>
HWY_INLINE void ComputeTileRow(const PassSetup& setup, const DivisorTable& divisors, const FillMix& fillMix,
                               const ChunkScratch& scratch, const uint32_t* row, int32_t width,
                               uint32_t* HWY_RESTRICT tileRow) {
  const DU du;
  const auto lanes = static_cast<int32_t>(hn::Lanes(du));
  for (int32_t k = 0; k < width; k += 2 * lanes) {
    const uint32_t* centres = row + k + setup.reach;
    if (setup.kind == PassKind::Vertical && AllCentresOpaque(centres, static_cast<size_t>(lanes))) {
      hn::Store(hn::Zero(du), du, tileRow + k);
      hn::Store(hn::Zero(du), du, tileRow + k + lanes);
      continue;
    }
    VU sums[2][3];
    WindowSums<kHighWeights>(setup, scratch.red, scratch.green, scratch.blue, k, sums);
    for (int v = 0; v < 2; ++v) {
      const int32_t kv = k + v * lanes;
      VU means[3];
      WindowMeans(setup, divisors, kv, lanes, sums[v], means);
      const VU centre = hn::LoadU(du, centres + v * lanes);
      const VU words = setup.kind == PassKind::Horizontal
                           ? HorizontalWords(centre, means)
                           : FilledWords(fillMix, centre, means, divisors.vectors[kv / lanes].noZeroDivisor);
      hn::Store(words, du, tileRow + kv);
    }
  }
}

#include "kernels/whole_windows-inl.h"

// Where one chunk's rows are read and how many columns it computes.
struct ChunkLayout {
  int32_t width;  // columns computed: whole steps of two vectors
  RowSegment segment;
  bool inPlace;  // every row's segment is read where it lies
};

HWY_INLINE ChunkLayout LayoutOf(const PassSetup& setup, const Chunk& chunk) {
  const DU du;
  const auto lanes = static_cast<int32_t>(hn::Lanes(du));
  const int32_t step = 2 * lanes;
  ChunkLayout layout;
  layout.width = (chunk.columnCount + step - 1) / step * step;
  layout.segment = SegmentOf(setup, chunk, layout.width);
  // The split reads whole vectors and the word after the last: a segment
  // whose reads all fall inside the source needs no copy. Its words past
  // the segment are the source's, not 0, but they only meet the padding
  // tap, whose weight is 0, and columns past the chunk, which are dropped.
  const RowSegment& segment = layout.segment;
  const int32_t splitReads = (segment.words + lanes - 1) / lanes * lanes + 1;
  layout.inPlace = segment.firstColumn >= 0 && segment.firstColumn + splitReads <= setup.columns;
  return layout;
}

// The chunk, a tile of kTileRows source rows at a time: each row is read
// (copied first at the source's edges), split into channel planes and
// computed into the tile by `computeRow(words, tileRow)`, and the tile's
// columns then go to the output runs.
template <class ComputeRow>
HWY_INLINE void ComputeTiles(const PassSetup& setup, const Chunk& chunk, const ChunkLayout& layout,
                             ChunkScratch& scratch, const ComputeRow& computeRow) {
  if (!layout.inPlace) std::fill(scratch.row, scratch.row + kRowWords, 0u);
  for (int32_t j0 = 0; j0 < chunk.rowCount; j0 += kTileRows) {
    const int32_t tileRows = std::min(kTileRows, chunk.rowCount - j0);
    for (int32_t j = 0; j < tileRows; ++j) {
      const int32_t row = j0 + j;
      const uint32_t* words = RowSegmentWords(setup, layout.segment, layout.inPlace, chunk.firstRow + row,
                                              row + kPrefetchRows < chunk.rowCount, scratch.row);
      SplitChannelPairs(words, layout.segment.words, scratch.red, scratch.green, scratch.blue);
      computeRow(words, scratch.tile[j]);
    }
    StoreTileColumns(scratch.tile, tileRows, chunk, j0, !setup.outputReadSoon);
  }
  // Streaming stores are weakly ordered: make them visible before the
  // runtime reports the range done.
  hwy::FlushStream();
}

template <PassKind kKind, int kPairs>
void ComputeWholeWindowChunk(const PassSetup& setup, const Chunk& chunk, const ChunkLayout& layout,
                             const WholeWindowMath& math) {
  ChunkScratch& scratch = threadChunkScratch();
  ComputeTiles(setup, chunk, layout, scratch, [&](const uint32_t* words, uint32_t* tileRow) {
    WholeWindowTileRow<kKind, kPairs>(setup, math, scratch, words, layout.width, tileRow);
  });
}

// The whole-window path, with the pair count known at compile time where it
// is small.
template <PassKind kKind>
void ComputeWholeWindowChunkOf(const PassSetup& setup, const Chunk& chunk, const ChunkLayout& layout,
                               const WholeWindowMath& math) {
  switch (setup.reach + 1) {
    case 2: return ComputeWholeWindowChunk<kKind, 2>(setup, chunk, layout, math);
    case 3: return ComputeWholeWindowChunk<kKind, 3>(setup, chunk, layout, math);
    case 4: return ComputeWholeWindowChunk<kKind, 4>(setup, chunk, layout, math);
    default: return ComputeWholeWindowChunk<kKind, 0>(setup, chunk, layout, math);
  }
}

template <bool kHighWeights>
void ComputeChunkWith(const PassSetup& setup, const Chunk& chunk) {
  const DU du;
  const auto lanes = static_cast<int32_t>(hn::Lanes(du));
  const ChunkLayout layout = LayoutOf(setup, chunk);

  DivisorTable divisors;
  FillColumnDivisors(setup, chunk, layout.width, divisors);
  FillVectorDivisions(setup, layout.width, lanes, divisors);
  if constexpr (!kHighWeights) {
    WholeWindowMath math;
    if (MakeWholeWindowMath(setup, divisors, layout.width, lanes, math)) {
      if (setup.kind == PassKind::Horizontal) {
        ComputeWholeWindowChunkOf<PassKind::Horizontal>(setup, chunk, layout, math);
      } else {
        ComputeWholeWindowChunkOf<PassKind::Vertical>(setup, chunk, layout, math);
      }
      return;
    }
  }
  const FillMix fillMix = MakeFillMix(setup);
  ChunkScratch& scratch = threadChunkScratch();
  ComputeTiles(setup, chunk, layout, scratch, [&](const uint32_t* words, uint32_t* tileRow) {
    ComputeTileRow<kHighWeights>(setup, divisors, fillMix, scratch, words, layout.width, tileRow);
  });
}

void ComputeChunk(const PassSetup& setup, const Chunk& chunk) {
  if (setup.pairsHigh != nullptr) {
    ComputeChunkWith<true>(setup, chunk);
  } else {
    ComputeChunkWith<false>(setup, chunk);
  }
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace kernels::fast
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kernels::fast {

ChunkScratch& threadChunkScratch() {
  // Made on a thread's first chunk and kept for the thread's life.
  static thread_local const std::unique_ptr<ChunkScratch> scratch = std::make_unique<ChunkScratch>();
  return *scratch;
}

HWY_EXPORT(ComputeChunk);

void computeChunk(const PassSetup& setup, const Chunk& chunk) {
  HWY_DYNAMIC_DISPATCH(ComputeChunk)(setup, chunk);
}

}  // namespace kernels::fast
#endif
