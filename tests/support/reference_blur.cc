/*
 * Computes the expected result of a blur with plain scalar loops, and generates images and weights
 * to feed it. referenceBlur fills transparent pixels and the work array's margins, averages along
 * rows into a transposed array, then averages along that array's rows to produce the final
 * columns. Both passes share one window helper, which clips at the image edge and reports the
 * weight it actually used.
 */
#include "tests/support/reference_blur.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace testsupport {
namespace {

// Only a zero alpha byte counts; an alpha of 1 is already non-transparent.
bool transparent(int32_t pixel) { return (static_cast<uint32_t>(pixel) & 0xFF000000u) == 0; }

int64_t channel(int32_t pixel, int shift) { return (static_cast<uint32_t>(pixel) >> shift) & 0xFF; }

// Sums are 64-bit and unnormalised; callers divide by weight, which covers just the samples inside
// the image.
struct Sums {
  int64_t rgb[3] = {0, 0, 0};
  int64_t weight = 0;
};

// Sums over the window around `centre` in [0, extent), reading pixel(k).
template <typename Pixel>
Sums window(const BlurCase& c, int32_t centre, int32_t extent, Pixel pixel) {
  Sums s;
  for (int32_t k = std::max(centre - c.radius, 0); k <= std::min(centre + c.radius, extent - 1); ++k) {
    // Clipping drops samples but keeps the weights aligned: with radius 3 and centre 1, k runs
    // from 0 to 4 and uses weights 2 to 6.
    const int64_t w = c.weights[k - centre + c.radius];
    const int32_t p = pixel(k);
    s.rgb[0] += channel(p, 16) * w;
    s.rgb[1] += channel(p, 8) * w;
    s.rgb[2] += channel(p, 0) * w;
    s.weight += w;
  }
  return s;
}

// Channels are not masked, so each must lie in 0 to 255 or it would spill into its neighbour.
int32_t word(uint32_t high, int64_t r, int64_t g, int64_t b) {
  return static_cast<int32_t>(high | (static_cast<uint32_t>(r) << 16) |
                              (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b));
}

}  // namespace

BlurResult referenceBlur(const BlurCase& c) {
  BlurResult out{c.pixels, c.transposed};
  // A radius above 100 leaves both arrays as they came in, before any filling.
  if (c.radius > 100) return out;
  std::vector<int32_t>& img = out.pixels;
  std::vector<int32_t>& t = out.transposedStream;
  const int32_t W = c.width, H = c.height;

  // The image around the region: transparent pixels become the fill colour.
  for (int32_t r = c.top; r < c.bottom; ++r) {
    // The fill reaches radius columns beyond the region because the row windows read that far.
    // Rows outside the region stay unfilled.
    for (int32_t x = std::max(c.left - c.radius, 0); x < std::min(c.right + c.radius, W); ++x) {
      if (transparent(img[r * W + x])) img[r * W + x] = c.fillColor;
    }
  }
  // The work array's margin rows above and below the region.
  for (int32_t r = std::max(c.top - c.radius, 0); r < c.top; ++r) {
    // The work array is indexed column first, x * H + r, so one image column is contiguous. The
    // column windows read these margin rows, which the row pass never writes.
    for (int32_t x = c.left; x < c.right; ++x) t[x * H + r] = c.fillColor;
  }
  for (int32_t r = c.bottom; r < std::min(c.bottom + c.radius, H); ++r) {
    for (int32_t x = c.left; x < c.right; ++x) t[x * H + r] = c.fillColor;
  }

  // Horizontal pass into the transposed stream, keeping each pixel's alpha.
  for (int32_t r = c.top; r < c.bottom; ++r) {
    for (int32_t x = c.left; x < c.right; ++x) {
      const Sums s = window(c, x, W, [&](int32_t k) { return img[r * W + k]; });
      const auto alpha = static_cast<uint32_t>(img[r * W + x]) & 0xFF000000u;
      t[x * H + r] = word(alpha, s.rgb[0] / s.weight, s.rgb[1] / s.weight, s.rgb[2] / s.weight);
    }
  }

  // Vertical pass back into the image, with fill and mix.
  std::vector<int32_t> result = img;
  for (int32_t r = c.top; r < c.bottom; ++r) {
    for (int32_t x = c.left; x < c.right; ++x) {
      // Alpha in t comes from the filled image, so blurred output appears only where the fill
      // colour itself has zero alpha; with any other fill, the whole region becomes 0.
      if (!transparent(t[x * H + r])) {
        result[r * W + x] = 0;
        continue;
      }
      const Sums s = window(c, r, H, [&](int32_t k) { return t[x * H + k]; });
      int64_t mixed[3];
      for (int i = 0; i < 3; ++i) {
        const int64_t fill = channel(c.fillColor, 16 - 8 * i);
        // mix is in thousandths: an average of 200, a fill of 100 and a mix of 250 give (50000 +
        // 75000) / 1000 = 125.
        mixed[i] = (c.mix * (s.rgb[i] / s.weight) + fill * (1000 - c.mix)) / 1000;
      }
      result[r * W + x] = word(0xFF000000u, mixed[0], mixed[1], mixed[2]);
    }
  }
  out.pixels = result;
  return out;
}

std::vector<int32_t> keyedImage(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<int32_t> image(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Draws happen in separate statements to fix their order, so a seed reproduces the same
      // image.
      const auto rgb = static_cast<uint32_t>(random() & 0x00FFFFFFu);
      const auto pick = static_cast<uint32_t>(random() % 8);
      // A third transparent, some opaque, some with high partial alpha.
      const auto alpha = static_cast<uint32_t>(pick < 3 ? 0 : pick < 6 ? 0xFF : (0x01 + random() % 0xFF));
      image[y * width + x] = static_cast<int32_t>((alpha << 24) | rgb);
    }
  }
  return image;
}

std::vector<int32_t> bellWeights(int32_t radius) {
  std::vector<int32_t> weights(2 * static_cast<size_t>(radius) + 1);
  // The floor of 1 keeps the divisor non-zero at radius 0, which yields the single weight 1001.
  const double sigma = std::max(1.0, radius / 2.0);
  for (int32_t k = -radius; k <= radius; ++k) {
    // Adding 1 keeps far tails positive after rounding. Radius 2 gives 136, 608, 1001, 608, 136.
    weights[k + radius] = 1 + static_cast<int32_t>(std::lround(1000.0 * std::exp(-k * k / (2 * sigma * sigma))));
  }
  return weights;
}

}  // namespace testsupport
