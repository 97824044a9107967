// Compiled once per vector instruction set; the best one the running machine
// supports is chosen at the first call.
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
#include "kernels/int32_arithmetic.h"
#include "kernels/window_sum.h"

HWY_BEFORE_NAMESPACE();
namespace kernels::fast {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR

// Machines without 128-bit vectors: the same arithmetic one word at a time.
int32_t weightOfTap(const PassSetup& setup, int32_t t) {
  const auto half = [&](const uint32_t* pairs) {
    return static_cast<int16_t>(static_cast<uint16_t>(pairs[t / 2] >> ((t & 1) * 16)));
  };
  const int32_t high = setup.pairsHigh != nullptr ? half(setup.pairsHigh) : 0;
  return wrapAdd(half(setup.pairsLow), wrapMul(high, 65536));
}

void ComputeChunk(const PassSetup& setup, const Chunk& chunk) {
  const uint32_t fill = setup.fillColor;
  const uint32_t fills[3] = {(fill >> 16) & 0xFFu, (fill >> 8) & 0xFFu, fill & 0xFFu};
  for (int32_t k = 0; k < chunk.m; ++k) {
    const int32_t b = chunk.b0 + k;
    const int32_t lo = std::max(b - setup.radius, 0) - b;
    const int32_t hi = std::min(b + setup.radius, setup.columns - 1) - b;  // radius + columns fits int32
    const auto divisor =
        static_cast<int32_t>(setup.prefix[hi + setup.reach + 1] - setup.prefix[lo + setup.reach]);
    for (int32_t j = 0; j < chunk.n; ++j) {
      const uint32_t* row = setup.source + static_cast<size_t>(chunk.a0 + j) * static_cast<size_t>(setup.columns);
      int32_t sums[3] = {0, 0, 0};
      for (int32_t i = lo; i <= hi; ++i) {
        const uint32_t p = row[b + i];
        const int32_t w = weightOfTap(setup, i + setup.reach);
        for (int c = 0; c < 3; ++c) {
          sums[c] = wrapAdd(sums[c], wrapMul(static_cast<int32_t>((p >> (16 - 8 * c)) & 0xFFu), w));
        }
      }
      int32_t q[3];
      for (int c = 0; c < 3; ++c) q[c] = signedQuotient(sums[c], divisor);
      uint32_t word;
      if (setup.kind == PassKind::Horizontal) {
        word = composeWord(row[b] & 0xFF000000u, q[0], q[1], q[2]);
      } else if ((row[b] & 0xFF000000u) != 0) {
        word = 0;
      } else {
        for (int c = 0; c < 3; ++c) {
          q[c] = signedQuotient(wrapAdd(wrapMul(setup.mix, q[c]),
                                        wrapMul(static_cast<int32_t>(fills[c]), wrapSub(1000, setup.mix))),
                                1000);
        }
        word = composeWord(0xFF000000u, q[0], q[1], q[2]);
      }
      chunk.out[k][j] = word;
    }
  }
}

#else

using DU = hn::ScalableTag<uint32_t>;
using DI = hn::ScalableTag<int32_t>;
using DI16 = hn::Repartition<int16_t, DI>;
using DH = hn::Half<DI>;
using DF = hn::Repartition<double, DI>;
using VU = hn::Vec<DU>;
using VF = hn::Vec<DF>;

// Source rows fetched ahead of the one being computed.
constexpr int32_t kPrefetchRows = 4;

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

// The divisor of each output column, ready for the vector division.
struct Divisors {
  HWY_ALIGN double magnitude[kChunkColumns + kMaxLanes];  // |divisor|, 1 in place of 0
  HWY_ALIGN uint32_t zero[kChunkColumns + kMaxLanes];     // all ones where the divisor is 0
  HWY_ALIGN uint32_t bits[kChunkColumns + kMaxLanes];     // the divisor, for its sign
  // Per vector of columns: whether every lane has the same divisor of
  // magnitude 2 or more (inside a row all windows are whole), and then the
  // multiplier and shift that divide by it.
  bool uniform[kChunkColumns / 4];
  uint32_t multiplier[kChunkColumns / 4];
  int shift[kChunkColumns / 4];
  // Sums that are never negative, per column: the multiplier and shift for
  // a divisor of 2 or more, and all ones where the divisor is 1. Then per
  // vector: whether no lane divides by 0.
  HWY_ALIGN uint32_t laneMultiplier[kChunkColumns + kMaxLanes];
  HWY_ALIGN uint32_t laneShift[kChunkColumns + kMaxLanes];
  HWY_ALIGN uint32_t one[kChunkColumns + kMaxLanes];
  bool noZero[kChunkColumns / 4];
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
  for (int i = 0; i < 8; i += 2) {
    pairs[i] = hn::InterleaveLower(d, rows[i], rows[i + 1]);      // r0 r1 r0 r1 per 128-bit block, lanes 0,1 | 4,5
    pairs[i + 1] = hn::InterleaveUpper(d, rows[i], rows[i + 1]);  // lanes 2,3 | 6,7
  }
  hn::Vec<D8> quads[8];
  for (int h = 0; h < 8; h += 4) {
    for (int u = 0; u < 2; ++u) {
      const auto a = hn::BitCast(d64, pairs[h + u]), b = hn::BitCast(d64, pairs[h + 2 + u]);
      quads[h + 2 * u] = hn::BitCast(d, hn::InterleaveLower(d64, a, b));      // lane 2u | 2u + 4 of four rows
      quads[h + 2 * u + 1] = hn::BitCast(d, hn::InterleaveUpper(d64, a, b));  // lane 2u + 1 | 2u + 5
    }
  }
  for (int l = 0; l < 4; ++l) {
    rows[l] = hn::ConcatLowerLower(d, quads[4 + l], quads[l]);
    rows[l + 4] = hn::ConcatUpperUpper(d, quads[4 + l], quads[l]);
  }
}

// Hands each output run its column of the tile. Blocks of 8 runs by 8 rows
// are transposed in registers; a run whose piece of the tile starts a cache
// line gets each whole line of it with streaming stores, which skip reading
// the line first (each run lies in another page, so those reads would
// miss). Rows past the last whole block, and runs past the last group of 8,
// are stored one word at a time.
HWY_INLINE void StoreTileColumns(const uint32_t (&tile)[kTileRows][kChunkColumns], int32_t tileRows,
                                 const Chunk& chunk, int32_t j0) {
  int32_t k = 0;
  const hn::CappedTag<uint32_t, 8> d8;
  if constexpr (hn::MaxLanes(d8) == 8) {
    const int32_t blockRows = tileRows / 8 * 8;
    // Rows whose 64-byte lines this tile writes whole: two blocks each.
    const int32_t lineRows = tileRows / 16 * 16;
    for (; blockRows > 0 && k + 8 <= chunk.m; k += 8) {
      bool lineStart[8];
      for (int i = 0; i < 8; ++i) lineStart[i] = reinterpret_cast<uintptr_t>(chunk.out[k + i] + j0) % 64 == 0;
      for (int32_t j = 0; j < blockRows; j += 8) {
        hn::Vec<decltype(d8)> block[8];
        for (int r = 0; r < 8; ++r) block[r] = hn::LoadU(d8, &tile[j + r][k]);
        Transpose8x8(d8, block);
        for (int i = 0; i < 8; ++i) {
          uint32_t* out = chunk.out[k + i] + j0 + j;
          if (lineStart[i] && j < lineRows) {
            hn::Stream(block[i], d8, out);
          } else {
            hn::StoreU(block[i], d8, out);
          }
        }
      }
      for (int i = 0; i < 8; ++i) {
        uint32_t* out = chunk.out[k + i] + j0;
        for (int32_t j = blockRows; j < tileRows; ++j) out[j] = tile[j][k + i];
      }
    }
  }
  for (; k < chunk.m; ++k) {
    uint32_t* out = chunk.out[k] + j0;
    for (int32_t j = 0; j < tileRows; ++j) out[j] = tile[j][k];
  }
}

// The three channel sums of a window, for 2·lanes output columns at once,
// kept in registers over the taps.
template <bool kHighWeights>
HWY_INLINE void WindowSums(const PassSetup& setup, const uint32_t* HWY_RESTRICT red,
                           const uint32_t* HWY_RESTRICT green, const uint32_t* HWY_RESTRICT blue, int32_t k,
                           VU sums[3][2]) {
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
    r0 = hn::Add(r0, PairProducts(pr0, w));
    r1 = hn::Add(r1, PairProducts(pr1, w));
    g0 = hn::Add(g0, PairProducts(pg0, w));
    g1 = hn::Add(g1, PairProducts(pg1, w));
    b0 = hn::Add(b0, PairProducts(pb0, w));
    b1 = hn::Add(b1, PairProducts(pb1, w));
    if constexpr (kHighWeights) {
      const VU h = hn::Set(du, pairsHigh[q]);
      hr0 = hn::Add(hr0, PairProducts(pr0, h));
      hr1 = hn::Add(hr1, PairProducts(pr1, h));
      hg0 = hn::Add(hg0, PairProducts(pg0, h));
      hg1 = hn::Add(hg1, PairProducts(pg1, h));
      hb0 = hn::Add(hb0, PairProducts(pb0, h));
      hb1 = hn::Add(hb1, PairProducts(pb1, h));
    }
  }
  // weight = low + 65536·high, so each sum is the low sum plus the high one shifted.
  sums[0][0] = hn::Add(r0, hn::ShiftLeft<16>(hr0));
  sums[0][1] = hn::Add(r1, hn::ShiftLeft<16>(hr1));
  sums[1][0] = hn::Add(g0, hn::ShiftLeft<16>(hg0));
  sums[1][1] = hn::Add(g1, hn::ShiftLeft<16>(hg1));
  sums[2][0] = hn::Add(b0, hn::ShiftLeft<16>(hb0));
  sums[2][1] = hn::Add(b1, hn::ShiftLeft<16>(hb1));
}

template <bool kHighWeights>
void ComputeChunkWith(const PassSetup& setup, const Chunk& chunk) {
  const DU du;
  const DF df;
  const auto lanes = static_cast<int32_t>(hn::Lanes(du));
  const int32_t step = 2 * lanes;
  const int32_t width = (chunk.m + step - 1) / step * step;  // columns computed, whole vectors
  const int32_t reach = setup.reach;
  // Row word p is source column b0 − reach + p; columns outside the source
  // read as 0, so they add nothing to any sum.
  const int32_t rowWords = width + 2 * reach + 1;

  Divisors divisors;
  for (int32_t k = 0; k < width; ++k) {
    const int64_t b = int64_t{chunk.b0} + k;
    const int64_t lo = std::max<int64_t>(b - setup.radius, 0) - b;
    const int64_t hi = std::min<int64_t>(b + setup.radius, setup.columns - 1) - b;
    // Columns past the chunk are computed and dropped; they repeat the last
    // column's divisor so that they do not break a uniform vector.
    const uint32_t d = k < chunk.m ? setup.prefix[hi + reach + 1] - setup.prefix[lo + reach] : divisors.bits[k - 1];
    const auto ds = static_cast<int32_t>(d);
    divisors.bits[k] = d;
    divisors.zero[k] = d == 0 ? 0xFFFFFFFFu : 0u;
    divisors.magnitude[k] = d == 0 ? 1.0 : (ds < 0 ? -static_cast<double>(ds) : static_cast<double>(ds));
    divisors.laneMultiplier[k] = 0;
    divisors.laneShift[k] = 0;
    divisors.one[k] = d == 1 ? 0xFFFFFFFFu : 0u;
    if (setup.nonNegativeSums && d >= 2) {
      int shift = 0;
      magicFor31Bits(d, divisors.laneMultiplier[k], shift);
      divisors.laneShift[k] = static_cast<uint32_t>(shift);
    }
  }
  for (int32_t k = 0; k < width; k += lanes) {
    const uint32_t d = divisors.bits[k];
    const uint32_t magnitude = static_cast<int32_t>(d) < 0 ? 0u - d : d;
    bool same = magnitude >= 2;
    for (int32_t l = 1; same && l < lanes; ++l) same = divisors.bits[k + l] == d;
    const int32_t v = k / lanes;
    divisors.noZero[v] = true;
    for (int32_t l = 0; l < lanes; ++l) divisors.noZero[v] = divisors.noZero[v] && divisors.bits[k + l] != 0;
    divisors.uniform[v] = same;
    divisors.multiplier[v] = 0;
    divisors.shift[v] = 0;
    if (!same) continue;
    // Sums that are never negative take the shorter unsigned form.
    if (setup.nonNegativeSums) {
      magicFor31Bits(magnitude, divisors.multiplier[v], divisors.shift[v]);
    } else {
      magicFor(magnitude, divisors.multiplier[v], divisors.shift[v]);
    }
  }
  uint32_t thousandMultiplier;
  int thousandShift;
  magicFor(1000, thousandMultiplier, thousandShift);
  const VU byThousand = hn::Set(du, thousandMultiplier);
  // Where sums are never negative and no lane of a vector divides by 0, its
  // means lie in 0 .. 255, and a mix in 0 .. 1000 keeps the mixed value
  // within the range of the short division by 1000.
  const bool smallMix = setup.nonNegativeSums && setup.mix >= 0 && setup.mix <= 1000;
  const VU smallThousandthMultiplier = hn::Set(du, kThousandthMultiplier);

  ChunkScratch& scratch = threadChunkScratch();
  uint32_t* HWY_RESTRICT row = scratch.row;
  uint32_t* HWY_RESTRICT red = scratch.red;
  uint32_t* HWY_RESTRICT green = scratch.green;
  uint32_t* HWY_RESTRICT blue = scratch.blue;
  auto& tile = scratch.tile;
  const int64_t firstColumn = int64_t{chunk.b0} - reach;
  const auto validBegin = static_cast<int32_t>(std::max<int64_t>(0, -firstColumn));
  const auto validEnd =
      static_cast<int32_t>(std::min<int64_t>(rowWords + 1, int64_t{setup.columns} - firstColumn));
  std::fill(row, row + kRowWords, 0u);

  const VU lowByte = hn::Set(du, 0xFFu);
  const VU highPair = hn::Set(du, 0x00FF0000u);
  const VU alphaMask = hn::Set(du, 0xFF000000u);
  // The vertical pass's mix: (mix · mean + fill · (1000 − mix)) / 1000.
  const VU mix = hn::Set(du, static_cast<uint32_t>(setup.mix));
  const uint32_t keep = 1000u - static_cast<uint32_t>(setup.mix);
  const VU fillTerm[3] = {hn::Set(du, ((setup.fillColor >> 16) & 0xFFu) * keep),
                          hn::Set(du, ((setup.fillColor >> 8) & 0xFFu) * keep),
                          hn::Set(du, (setup.fillColor & 0xFFu) * keep)};
  const VU noZero = hn::Zero(du);
  const VU positive = hn::Set(du, 1000u);

  for (int32_t j0 = 0; j0 < chunk.n; j0 += kTileRows) {
    const int32_t tileRows = std::min(kTileRows, chunk.n - j0);
    for (int32_t j = 0; j < tileRows; ++j) {
      const uint32_t* sourceRow =
          setup.source + static_cast<size_t>(chunk.a0 + j0 + j) * static_cast<size_t>(setup.columns);
      const auto validWords = static_cast<size_t>(validEnd - validBegin);
      // Each source row sits in another page: fetch a later row's segment
      // while this one is computed.
      if (j0 + j + kPrefetchRows < chunk.n) {
        const auto* ahead = reinterpret_cast<const char*>(sourceRow + kPrefetchRows * static_cast<size_t>(setup.columns) +
                                                          firstColumn + validBegin);
        for (size_t byte = 0; byte < validWords * sizeof(uint32_t) + 63; byte += 64) hwy::Prefetch(ahead + byte);
      }
      std::memcpy(row + validBegin, sourceRow + firstColumn + validBegin, validWords * sizeof(uint32_t));
      // Channel planes holding the pair (column p, column p + 1) of each channel.
      for (int32_t p = 0; p < rowWords; p += lanes) {
        const VU v0 = hn::LoadU(du, row + p);
        const VU v1 = hn::LoadU(du, row + p + 1);
        hn::Store(hn::Or(hn::And(hn::ShiftRight<16>(v0), lowByte), hn::And(v1, highPair)), du, red + p);
        hn::Store(hn::Or(hn::And(hn::ShiftRight<8>(v0), lowByte), hn::And(hn::ShiftLeft<8>(v1), highPair)), du,
                  green + p);
        hn::Store(hn::Or(hn::And(v0, lowByte), hn::And(hn::ShiftLeft<16>(v1), highPair)), du, blue + p);
      }
      for (int32_t k = 0; k < width; k += step) {
        if (setup.kind == PassKind::Vertical) {
          // A centre with alpha gives 0 whatever its window holds. Keyed
          // images have large opaque areas, where whole steps need no sums.
          const VU first = hn::And(hn::LoadU(du, row + k + reach), alphaMask);
          const VU second = hn::And(hn::LoadU(du, row + k + lanes + reach), alphaMask);
          if (hn::AllFalse(du, hn::Or(hn::Eq(first, noZero), hn::Eq(second, noZero)))) {
            hn::Store(noZero, du, &tile[j][k]);
            hn::Store(noZero, du, &tile[j][k + lanes]);
            continue;
          }
        }
        VU sums[3][2];
        WindowSums<kHighWeights>(setup, red, green, blue, k, sums);
        for (int v = 0; v < 2; ++v) {
          const int32_t kv = k + v * lanes;
          const VU bits = hn::Load(du, divisors.bits + kv);
          VU q[3];
          const int32_t vector = kv / lanes;
          if (divisors.uniform[vector]) {
            const VU multiplier = hn::Set(du, divisors.multiplier[vector]);
            const int shift = divisors.shift[vector];
            for (int c = 0; c < 3; ++c) {
              q[c] = setup.nonNegativeSums ? hn::ShiftRightSame(MulHigh(sums[c][v], multiplier), shift)
                                           : MagicQuotient(sums[c][v], multiplier, shift, bits);
            }
          } else if (setup.nonNegativeSums) {
            const VU multiplier = hn::Load(du, divisors.laneMultiplier + kv);
            const VU shift = hn::Load(du, divisors.laneShift + kv);
            const VU one = hn::Load(du, divisors.one + kv);
            const VU zero = hn::Load(du, divisors.zero + kv);
            for (int c = 0; c < 3; ++c) q[c] = LaneQuotient(sums[c][v], multiplier, shift, one, zero);
          } else {
            const VF dLow = hn::Load(df, divisors.magnitude + kv);
            const VF dHigh = hn::Load(df, divisors.magnitude + kv + lanes / 2);
            const VU zero = hn::Load(du, divisors.zero + kv);
            for (int c = 0; c < 3; ++c) q[c] = Quotient(sums[c][v], dLow, dHigh, zero, bits);
          }
          const VU centre = hn::LoadU(du, row + kv + reach);
          VU word;
          if (setup.kind == PassKind::Horizontal) {
            word = hn::Or(hn::And(centre, alphaMask),
                          hn::Or(hn::ShiftLeft<16>(q[0]), hn::Or(hn::ShiftLeft<8>(q[1]), q[2])));
          } else {
            VU mixed[3];
            const bool shortDivision = smallMix && divisors.noZero[vector];
            for (int c = 0; c < 3; ++c) {
              const VU value = hn::Add(hn::Mul(mix, q[c]), fillTerm[c]);
              mixed[c] = shortDivision
                             ? hn::ShiftRight<kThousandthShiftOut>(
                                   hn::Mul(hn::ShiftRight<kThousandthShiftIn>(value), smallThousandthMultiplier))
                             : MagicQuotient(value, byThousand, thousandShift, positive);
            }
            word = hn::Or(alphaMask, hn::Or(hn::ShiftLeft<16>(mixed[0]),
                                            hn::Or(hn::ShiftLeft<8>(mixed[1]), mixed[2])));
            word = hn::IfThenZeroElse(hn::Ne(hn::And(centre, alphaMask), noZero), word);
          }
          hn::Store(word, du, &tile[j][kv]);
        }
      }
    }
    StoreTileColumns(tile, tileRows, chunk, j0);
  }
  // Streaming stores are weakly ordered: make them visible before the
  // runtime reports the range done.
  hwy::FlushStream();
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
