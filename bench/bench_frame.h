// The frame every blur benchmark works on: ARGB pixels with a third of them
// transparent, an empty work array, and integer Gaussian weights.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

// Where the transparent third of a frame lies: scattered at random over it
// (no two neighbours alike, the hardest case for the fast forms), or as one
// disc in the middle, as a keyed-out area of a real image.
enum class Keying { Scattered, Disc };

struct Frame {
  int32_t width, height, radius;
  Keying keying;
  std::vector<int32_t> weights, pixels, transposed;
  double sigma;  // of the Gaussian the weights sample
};

inline Frame makeFrame(int32_t width, int32_t height, int32_t radius, Keying keying = Keying::Scattered) {
  Frame f{width, height, radius, keying, {}, {}, {}, radius / 2.0 + 0.5};
  std::mt19937 random(7);
  f.pixels.resize(static_cast<size_t>(width) * height);
  // A disc of a third of the frame's area.
  const double discRadiusSquared = static_cast<double>(width) * height / (3 * 3.14159265358979);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const double dx = x - width / 2.0, dy = y - height / 2.0;
      const bool transparent =
          keying == Keying::Disc ? dx * dx + dy * dy < discRadiusSquared : random() % 3 == 0;
      const uint32_t alpha = transparent ? 0 : 0xFF;
      f.pixels[static_cast<size_t>(y) * width + x] =
          static_cast<int32_t>((alpha << 24) | (static_cast<uint32_t>(random()) & 0xFFFFFF));
    }
  }
  f.transposed.assign(f.pixels.size(), 0);
  for (int32_t k = -radius; k <= radius; ++k) {
    f.weights.push_back(
        1 + static_cast<int32_t>(std::lround(4096 * std::exp(-k * k / (2 * f.sigma * f.sigma)))));
  }
  return f;
}

}  // namespace bench
