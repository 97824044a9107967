/*
 * Copies the part of a block of elements that lies inside one rectangle and outside another. The
 * block is cut into row pieces, and each piece is clipped to at most two column ranges.
 */
#include "pipeline/rectangle_copies.h"

#include <cstddef>
#include <cstring>

namespace {

void copyColumns(uint32_t* to, const uint32_t* from, int64_t firstColumn, int64_t endColumn) {
  // An inverted range counts as empty; without this test its negative length would become a huge
  // size_t.
  if (firstColumn < endColumn) {
    std::memcpy(to + firstColumn, from + firstColumn, static_cast<size_t>(endColumn - firstColumn) * sizeof(uint32_t));
  }
}

}  // namespace

void RectangleCopier::copy(uint32_t* to, const uint32_t* from, size_t first, size_t count) const {
  const Rectangle& in = include_;
  const Rectangle& out = exclude_;
  forEachRowPiece(first, count, rowLength_, [&](int64_t row, int64_t a, int64_t b, size_t offset) {
    if (row < in.top || row >= in.bottom) return;
    // Both pointers moved to column 0 of this row (still inside the
    // buffer), so that columns index them.
    const auto toRowStart = static_cast<ptrdiff_t>(offset) - a;
    uint32_t* rowTo = to + toRowStart;
    const uint32_t* rowFrom = from + toRowStart;
    const int64_t begin = std::max(a, in.left), finish = std::min(b, in.right);
    if (row < out.top || row >= out.bottom || out.left >= out.right) {
      copyColumns(rowTo, rowFrom, begin, finish);
    } else {
      // Piece [0, 10), include [2, 8) and exclude [4, 6) copy [2, 4) and [6, 8).
      copyColumns(rowTo, rowFrom, begin, std::min(finish, out.left));
      copyColumns(rowTo, rowFrom, std::max(begin, out.right), finish);
    }
  });
}
