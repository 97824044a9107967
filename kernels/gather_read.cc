#include "kernels/gather_read.h"

#include <cmath>
#include <cstddef>

namespace kernels {
namespace {

// Reduces coordinate c of dimension d to a valid index. The coordinate goes
// through floor(c + 0.25) held in single precision, as a texture unit would
// take it; the bounds are compared in double, where both the float and every
// int32 are exact, so the index never leaves [lo, hi - 1].
int64_t reduce(const brook::GatherView& view, uint32_t d, int32_t c) {
  const float f = static_cast<float>(std::floor(static_cast<double>(c) + 0.25));
  const int64_t lo = view.lowerBounds[d];
  const int64_t hi = view.upperBounds[d];
  if (static_cast<double>(f) < 0.0) return lo;
  if (static_cast<double>(f) > static_cast<double>(hi - lo - 1)) return hi - 1;
  return lo + static_cast<int64_t>(f);
}

uint32_t elementAt(const brook::GatherView& view, int64_t element) {
  const auto* bytes = static_cast<const unsigned char*>(view.data);
  return *reinterpret_cast<const uint32_t*>(bytes + element * view.elementSize);
}

}  // namespace

uint32_t gatherRead(const brook::GatherView& view, int32_t x) {
  return elementAt(view, reduce(view, 0, x));
}

uint32_t gatherRead(const brook::GatherView& view, int32_t x, int32_t y) {
  const int64_t row = reduce(view, 0, y);
  const int64_t column = reduce(view, 1, x);
  return elementAt(view, row * view.dimExtents[1] + column);
}

}  // namespace kernels
