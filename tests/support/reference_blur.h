// A plain model of one whole blur call, written from the description of the
// filter and independent of the library's code, for comparing results. It
// assumes well-behaved inputs: every window's weights sum to a non-zero
// value and no sum overflows.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct BlurCase {
  int32_t radius = 1;
  std::vector<int32_t> weights;
  std::vector<int32_t> pixels;      // width * height, rows of width
  std::vector<int32_t> transposed;  // width * height, rows of height
  int32_t width = 0, height = 0;
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  int32_t fillColor = 0;
  int32_t mix = 1000;
};

struct BlurResult {
  std::vector<int32_t> pixels;            // the image array after the call
  std::vector<int32_t> transposedStream;  // the work stream after the first pass
};

BlurResult referenceBlur(const BlurCase& c);

// A deterministic keyed test image: colours everywhere, alpha 0 on a
// fraction of the pixels, some alpha bytes of 0x80 and above.
std::vector<int32_t> keyedImage(int32_t width, int32_t height, uint32_t seed);

// Integer Gaussian-like weights of 2 * radius + 1 entries, all positive.
std::vector<int32_t> bellWeights(int32_t radius);

}  // namespace testsupport
