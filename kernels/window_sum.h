// The weighted window sum shared by both passes.
#pragma once

#include <cstdint>

#include "kernels/gather_read.h"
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

// Sums channel · weight over the window; `pixelAt(i)` gives the pixel at
// offset i. The loop counter is 64-bit so that even hi = INT32_MAX ends.
template <typename PixelAt>
ChannelSums windowSums(const brook::GatherView& weights, int32_t radius, Window window,
                       PixelAt pixelAt) {
  ChannelSums s;
  for (int64_t i64 = window.lo; i64 <= window.hi; ++i64) {
    const auto i = static_cast<int32_t>(i64);
    const uint32_t p = pixelAt(i);
    const auto w = static_cast<int32_t>(gatherRead(weights, wrapAdd(radius, i)));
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

}  // namespace kernels
