// The window arithmetic of both passes, written once for every scalar form:
// the clipped window, its weighted channel sums, and the word each pass makes
// of them. The element functions and the vector core's one-word-at-a-time
// target both use these; the vector code computes the same words.
#pragma once

#include <cstdint>

#include "kernels/int32_arithmetic.h"

namespace kernels {

struct ChannelSums {
  int32_t red = 0, green = 0, blue = 0, weight = 0;
};

// Offsets of the window around `centre` clipped to [0, extent - 1]:
// lo = max(centre - radius, 0) - centre, hi = min(centre + radius, extent - 1) - centre.
struct Window {
  int32_t lo, hi;
};

inline Window clippedWindow(int32_t centre, int32_t radius, int32_t extent) {
  const int32_t first = wrapSub(centre, radius);
  const int32_t last = wrapAdd(centre, radius);
  const int32_t lastValid = wrapSub(extent, 1);
  return {wrapSub(first > 0 ? first : 0, centre), wrapSub(last < lastValid ? last : lastValid, centre)};
}

// Sums channel · weight over the window; `weightAt(i)` and `pixelAt(i)` give
// the weight and the pixel at offset i. The loop counter is 64-bit so that
// even hi = INT32_MAX ends.
template <typename WeightAt, typename PixelAt>
ChannelSums windowSums(Window window, WeightAt weightAt, PixelAt pixelAt) {
  ChannelSums s;
  for (int64_t i64 = window.lo; i64 <= window.hi; ++i64) {
    const auto i = static_cast<int32_t>(i64);
    const uint32_t p = pixelAt(i);
    const int32_t w = weightAt(i);
    s.red = wrapAdd(s.red, wrapMul(static_cast<int32_t>((p >> 16) & 0xFF), w));
    s.green = wrapAdd(s.green, wrapMul(static_cast<int32_t>((p >> 8) & 0xFF), w));
    s.blue = wrapAdd(s.blue, wrapMul(static_cast<int32_t>(p & 0xFF), w));
    s.weight = wrapAdd(s.weight, w);
  }
  return s;
}

// Channel values are ORed into the word unmasked: values outside 0..255
// spill into the neighbouring channel bits, as the pass programs do.
inline uint32_t composeWord(uint32_t high, int32_t red, int32_t green, int32_t blue) {
  return high | (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) |
         static_cast<uint32_t>(blue);
}

inline constexpr uint32_t kAlphaMask = 0xFF000000u;

// A pixel with any alpha is kept by the key; only alpha 0 is filled.
inline bool isKeyedOut(uint32_t pixel) { return (pixel & kAlphaMask) == 0; }

// The horizontal pass's word: the centre's alpha with the window means.
inline uint32_t horizontalWord(uint32_t centre, const ChannelSums& s) {
  return composeWord(centre & kAlphaMask, signedQuotient(s.red, s.weight), signedQuotient(s.green, s.weight),
                     signedQuotient(s.blue, s.weight));
}

// (mix · mean + fill · (1000 − mix)) / 1000, all wrapping, divided toward zero.
inline int32_t mixChannel(int32_t mean, int32_t fill, int32_t mix) {
  return signedQuotient(wrapAdd(wrapMul(mix, mean), wrapMul(fill, wrapSub(1000, mix))), 1000);
}

// The vertical pass's word for a keyed-out centre: opaque, each window mean
// mixed with the fill colour's channel.
inline uint32_t filledWord(const ChannelSums& s, uint32_t fillColor, int32_t mix) {
  const auto channel = [&](int32_t sum, int shift) {
    return mixChannel(signedQuotient(sum, s.weight), static_cast<int32_t>((fillColor >> shift) & 0xFFu), mix);
  };
  return composeWord(kAlphaMask, channel(s.red, 16), channel(s.green, 8), channel(s.blue, 0));
}

}  // namespace kernels
