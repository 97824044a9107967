// Copies of part of a row-major buffer, for stream reads and writes that
// move only the elements a later stage needs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "runtime/stream_impl.h"

// Rows [top, bottom), columns [left, right) of a buffer; empty when either
// range is.
struct Rectangle {
  int64_t top, left, bottom, right;
  bool empty() const { return top >= bottom || left >= right; }
  // Inside a buffer of `columns` x `rows` elements.
  bool within(int64_t columns, int64_t rows) const {
    return 0 <= top && top <= bottom && bottom <= rows && 0 <= left && left <= right && right <= columns;
  }
};

// Calls piece(row, firstColumn, endColumn, offset) for every row that the
// elements [first, first + count) of a buffer with rows of `rowLength`
// elements touch, in order: the piece is columns [firstColumn, endColumn)
// of that row, and its first element is element first + offset.
template <typename Piece>
void forEachRowPiece(size_t first, size_t count, size_t rowLength, Piece piece) {
  const size_t end = first + count;
  for (size_t at = first; at < end;) {
    const size_t row = at / rowLength;
    const size_t column = at - row * rowLength;
    const size_t endColumn = std::min(rowLength, column + (end - at));
    piece(static_cast<int64_t>(row), static_cast<int64_t>(column), static_cast<int64_t>(endColumn), at - first);
    at += endColumn - column;
  }
}

// Copies the elements inside `include` that are not inside `exclude`, and
// leaves the rest of the destination as it is.
class RectangleCopier final : public brook::BlockCopier {
 public:
  RectangleCopier(const Rectangle& include, const Rectangle& exclude, size_t rowLength)
      : include_(include), exclude_(exclude), rowLength_(rowLength) {}

  void copy(uint32_t* to, const uint32_t* from, size_t first, size_t count) const override;

 private:
  Rectangle include_, exclude_;
  size_t rowLength_;
};
