// The frame every blur benchmark works on: ARGB pixels with a third of them
// transparent, an empty work array, and integer Gaussian weights.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace bench {

struct Frame {
  int32_t width, height, radius;
  std::vector<int32_t> weights, pixels, transposed;
  double sigma;  // of the Gaussian the weights sample
};

inline Frame makeFrame(int32_t width, int32_t height, int32_t radius) {
  Frame f{width, height, radius, {}, {}, {}, radius / 2.0 + 0.5};
  std::mt19937 random(7);
  f.pixels.resize(static_cast<size_t>(width) * height);
  for (int32_t& p : f.pixels) {
    const uint32_t alpha = random() % 3 == 0 ? 0 : 0xFF;
    p = static_cast<int32_t>((alpha << 24) | (static_cast<uint32_t>(random()) & 0xFFFFFF));
  }
  f.transposed.assign(f.pixels.size(), 0);
  for (int32_t k = -radius; k <= radius; ++k) {
    f.weights.push_back(
        1 + static_cast<int32_t>(std::lround(4096 * std::exp(-k * k / (2 * f.sigma * f.sigma)))));
  }
  return f;
}

}  // namespace bench
