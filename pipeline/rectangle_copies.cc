#include "pipeline/rectangle_copies.h"

#include <cstddef>
#include <cstring>

namespace {

void copyColumns(uint32_t* to, const uint32_t* from, int64_t firstColumn, int64_t endColumn) {
  if (firstColumn < endColumn) {
    std::memcpy(to + firstColumn, from + firstColumn, static_cast<size_t>(endColumn - firstColumn) * sizeof(uint32_t));
  }
}

}  // namespace

void RectangleCopier::copy(uint32_t* to, const uint32_t* from, size_t first, size_t count) const {
  const Rectangle& r = rectangle_;
  forEachRowPiece(first, count, rowLength_, [&](int64_t row, int64_t a, int64_t b, size_t offset) {
    // Both pointers moved to column 0 of this row (still inside the
    // buffer), so that columns index them.
    const auto toRowStart = static_cast<ptrdiff_t>(offset) - a;
    uint32_t* rowTo = to + toRowStart;
    const uint32_t* rowFrom = from + toRowStart;
    const bool rowInside = r.top <= row && row < r.bottom;
    if (inside_) {
      if (rowInside) copyColumns(rowTo, rowFrom, std::max(a, r.left), std::min(b, r.right));
    } else if (!rowInside) {
      copyColumns(rowTo, rowFrom, a, b);
    } else {
      copyColumns(rowTo, rowFrom, a, std::min(b, r.left));
      copyColumns(rowTo, rowFrom, std::max(a, r.right), b);
    }
  });
}
