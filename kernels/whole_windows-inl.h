// The vector core's path for chunks whose every window is whole, with sums
// exact and never negative and one divisor for them all (the interior of
// every ordinary blur): a float reciprocal where one is exact, the integer
// multiply otherwise. It computes the same words as the
// general path in fast_blur_simd.cc, in straight-line steps whose sums,
// quotients and words stay in registers: no per-vector choice of division,
// and for up to four pairs of taps (radius 3 and below) a loop the compiler
// unrolls with the weights held in registers. On 512-bit targets the plane
// vectors at word offsets 2q, which would mostly straddle two cache lines,
// are made in registers from aligned loads.
//
// Included once per target from inside fast_blur_simd.cc's target namespace,
// after the helpers it uses.

// What the path needs besides the setup, made once per chunk.
struct WholeWindowMath {
  WholeWindowMath() {}  // compiled for the target, as FillMix's is

  // The division by the chunk's weight sum d: a float reciprocal exact for
  // sums 0 .. 255·d where there is one, else the multiply-high of
  // magicFor31Bits.
  bool floatDivision;
  VF32 reciprocal;
  VU multiplier;
  int shift;
  // Vertical pass: (mix · mean + fill · (1000 − mix)) / 1000, in floats.
  // Every term is an integer below 2^24, so the multiply-add is exact, and
  // the reciprocal of 1000 is exact for 0 .. 255000.
  VF32 mix;
  VF32 fillTerms[3];
  VF32 thousandth;
};

// Whether the chunk can take this path, and its constants if so.
HWY_INLINE bool MakeWholeWindowMath(const PassSetup& setup, const DivisorTable& table, int32_t width, int32_t lanes,
                                    WholeWindowMath& m) {
  if (setup.pairsHigh != nullptr || !setup.nonNegativeSums) return false;
  for (int32_t k = 0; k < width; k += lanes) {
    if (!table.vectors[k / lanes].shared || table.divisor[k] != table.divisor[0]) return false;
  }
  const DF32 df;
  const VectorDivision& first = table.vectors[0];
  m.floatDivision = first.floatShared;
  m.reciprocal = hn::Set(df, first.sharedReciprocal);
  m.multiplier = hn::Set(DU(), first.sharedMultiplier);
  m.shift = first.sharedShift;
  if (setup.kind == PassKind::Vertical) {
    float thousandth = 0;
    if (setup.mix < 0 || setup.mix > 1000 || !floatReciprocalFor(1000, thousandth)) return false;
    const int32_t keep = 1000 - setup.mix;
    m.mix = hn::Set(df, static_cast<float>(setup.mix));
    for (int c = 0; c < 3; ++c) {
      m.fillTerms[c] = hn::Set(df, static_cast<float>(static_cast<int32_t>((setup.fillColor >> (16 - 8 * c)) & 0xFFu) * keep));
    }
    m.thousandth = hn::Set(df, thousandth);
  }
  return true;
}

// The channel's window mean, 0 .. 255.
HWY_INLINE VU MeanOf(const WholeWindowMath& m, VU sum) {
  if (m.floatDivision) return TruncateSmall(hn::Mul(hn::ConvertTo(DF32(), hn::BitCast(DI(), sum)), m.reciprocal));
  return hn::ShiftRightSame(MulHigh(sum, m.multiplier), m.shift);
}

// The same as a float.
HWY_INLINE VF32 FloatMeanOf(const WholeWindowMath& m, VU sum) {
  const DF32 df;
  if (m.floatDivision) return hn::Trunc(hn::Mul(hn::ConvertTo(df, hn::BitCast(DI(), sum)), m.reciprocal));
  return hn::ConvertTo(df, hn::BitCast(DI(), MeanOf(m, sum)));
}

HWY_INLINE VU WholeWindowHorizontalWord(const WholeWindowMath& m, VU centre, VU red, VU green, VU blue) {
  const DU du;
  const VU r = MeanOf(m, red), g = MeanOf(m, green), b = MeanOf(m, blue);
  return hn::Or(hn::And(centre, hn::Set(du, kAlphaMask)),
                hn::Or(hn::ShiftLeft<16>(r), hn::Or(hn::ShiftLeft<8>(g), b)));
}

HWY_INLINE VU MixedChannel(const WholeWindowMath& m, VU sum, int c) {
  return TruncateSmall(hn::Mul(hn::MulAdd(FloatMeanOf(m, sum), m.mix, m.fillTerms[c]), m.thousandth));
}

HWY_INLINE VU WholeWindowVerticalWord(const WholeWindowMath& m, VU centre, VU red, VU green, VU blue) {
  const DU du;
  const VU alphaMask = hn::Set(du, kAlphaMask);
  const VU word = hn::Or(alphaMask, hn::Or(hn::ShiftLeft<16>(MixedChannel(m, red, 0)),
                                           hn::Or(hn::ShiftLeft<8>(MixedChannel(m, green, 1)), MixedChannel(m, blue, 2))));
  return hn::IfThenZeroElse(hn::Ne(hn::And(centre, alphaMask), hn::Zero(du)), word);
}

#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
// Pairs kI .. 7 of eight taken from the 48 aligned words a, b, c: pair i's
// vectors start 2i words into a and into b.
template <int kI>
HWY_INLINE void AddShiftedPairs(__m512i a, __m512i b, __m512i c, const uint32_t* pairs, VU& s0, VU& s1) {
  if constexpr (kI < 8) {
    const VU w = hn::Set(DU(), pairs[kI]);
    s0 = AddPairProducts(s0, VU{_mm512_alignr_epi32(b, a, 2 * kI)}, w);
    s1 = AddPairProducts(s1, VU{_mm512_alignr_epi32(c, b, 2 * kI)}, w);
    AddShiftedPairs<kI + 1>(a, b, c, pairs, s0, s1);
  }
}
#endif

// One tile row, as ComputeTileRow computes it. kPairs is the number of tap
// pairs when it is known at compile time, 0 otherwise.
template <PassKind kKind, int kPairs>
HWY_INLINE void WholeWindowTileRow(const PassSetup& setup, const WholeWindowMath& m, const ChunkScratch& scratch,
                                   const uint32_t* row, int32_t width, uint32_t* HWY_RESTRICT tileRow) {
  const DU du;
  const size_t lanes = hn::Lanes(du);
  const int32_t pairCount = kPairs > 0 ? kPairs : setup.reach + 1;
  const uint32_t* HWY_RESTRICT pairs = setup.pairsLow;
  for (int32_t k = 0; k < width; k += static_cast<int32_t>(2 * lanes)) {
    const uint32_t* centres = row + k + setup.reach;
    if (kKind == PassKind::Vertical && AllCentresOpaque(centres, lanes)) {
      hn::Store(hn::Zero(du), du, tileRow + k);
      hn::Store(hn::Zero(du), du, tileRow + k + lanes);
      continue;
    }
    const uint32_t* HWY_RESTRICT red = scratch.red + k;
    const uint32_t* HWY_RESTRICT green = scratch.green + k;
    const uint32_t* HWY_RESTRICT blue = scratch.blue + k;
    VU r0 = hn::Zero(du), r1 = r0, g0 = r0, g1 = r0, b0 = r0, b1 = r0;
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    if constexpr (kPairs > 0) {
      // Three aligned loads a plane, the shifted vectors made in registers:
      // loads at word offsets 2q would mostly straddle two cache lines.
      const auto planeSums = [&](const uint32_t* HWY_RESTRICT plane, VU& s0, VU& s1) {
        const __m512i a = _mm512_load_si512(plane), b = _mm512_load_si512(plane + 16),
                      c = _mm512_load_si512(plane + 32);
        s0 = AddPairProducts(s0, VU{a}, hn::Set(du, pairs[0]));
        s1 = AddPairProducts(s1, VU{b}, hn::Set(du, pairs[0]));
        if constexpr (kPairs > 1) {
          s0 = AddPairProducts(s0, VU{_mm512_alignr_epi32(b, a, 2)}, hn::Set(du, pairs[1]));
          s1 = AddPairProducts(s1, VU{_mm512_alignr_epi32(c, b, 2)}, hn::Set(du, pairs[1]));
        }
        if constexpr (kPairs > 2) {
          s0 = AddPairProducts(s0, VU{_mm512_alignr_epi32(b, a, 4)}, hn::Set(du, pairs[2]));
          s1 = AddPairProducts(s1, VU{_mm512_alignr_epi32(c, b, 4)}, hn::Set(du, pairs[2]));
        }
        if constexpr (kPairs > 3) {
          s0 = AddPairProducts(s0, VU{_mm512_alignr_epi32(b, a, 6)}, hn::Set(du, pairs[3]));
          s1 = AddPairProducts(s1, VU{_mm512_alignr_epi32(c, b, 6)}, hn::Set(du, pairs[3]));
        }
      };
      planeSums(red, r0, r1);
      planeSums(green, g0, g1);
      planeSums(blue, b0, b1);
    } else
#endif
    {
      int32_t q = 0;
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
      // Eight pairs (16 words) at a time from three aligned loads a plane.
      for (; q + 8 <= pairCount; q += 8) {
        const auto eightPairs = [&](const uint32_t* HWY_RESTRICT plane, VU& s0, VU& s1) {
          const __m512i a = _mm512_load_si512(plane + 2 * q), b = _mm512_load_si512(plane + 2 * q + 16),
                        c = _mm512_load_si512(plane + 2 * q + 32);
          AddShiftedPairs<0>(a, b, c, pairs + q, s0, s1);
        };
        eightPairs(red, r0, r1);
        eightPairs(green, g0, g1);
        eightPairs(blue, b0, b1);
      }
#endif
#pragma GCC unroll 4
      for (; q < pairCount; ++q) {
        const VU w = hn::Set(du, pairs[q]);
        r0 = AddPairProducts(r0, hn::LoadU(du, red + 2 * q), w);
        r1 = AddPairProducts(r1, hn::LoadU(du, red + 2 * q + lanes), w);
        g0 = AddPairProducts(g0, hn::LoadU(du, green + 2 * q), w);
        g1 = AddPairProducts(g1, hn::LoadU(du, green + 2 * q + lanes), w);
        b0 = AddPairProducts(b0, hn::LoadU(du, blue + 2 * q), w);
        b1 = AddPairProducts(b1, hn::LoadU(du, blue + 2 * q + lanes), w);
      }
    }
    const VU centre0 = hn::LoadU(du, centres), centre1 = hn::LoadU(du, centres + lanes);
    if (kKind == PassKind::Horizontal) {
      hn::Store(WholeWindowHorizontalWord(m, centre0, r0, g0, b0), du, tileRow + k);
      hn::Store(WholeWindowHorizontalWord(m, centre1, r1, g1, b1), du, tileRow + k + lanes);
    } else {
      hn::Store(WholeWindowVerticalWord(m, centre0, r0, g0, b0), du, tileRow + k);
      hn::Store(WholeWindowVerticalWord(m, centre1, r1, g1, b1), du, tileRow + k + lanes);
    }
  }
}
