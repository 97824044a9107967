// How the "cal" backend lays a stream out in a 2-D buffer. A stream is held
// with its logical rows while they fit the maximum row length; longer rows
// (and a 1-D stream longer than the limit, which is one logical row) are
// folded: element n of the stream sits at (n % P, n / P) of a buffer with
// rows of P elements.
#pragma once

#include <cstdint>

namespace brook {

class StreamImpl;

struct BufferLayout {
  uint32_t columns = 0;    // logical extent along x
  uint32_t rows = 0;       // logical extent along y (1 for a 1-D stream)
  uint32_t rowLength = 0;  // elements in one buffer row
  uint32_t bufferRows = 0;
  bool folded = false;

  // Buffer position of logical element (x, y).
  void bufferPosition(uint32_t x, uint32_t y, uint32_t& bx, uint32_t& by) const {
    if (!folded) {
      bx = x;
      by = y;
      return;
    }
    const uint64_t n = uint64_t{y} * columns + x;
    bx = static_cast<uint32_t>(n % rowLength);
    by = static_cast<uint32_t>(n / rowLength);
  }
};

// The layout of a stream read or written at buffer positions (the output and
// 1-D gather streams): folded when its rows are longer than maxRowLength.
BufferLayout foldableLayout(const StreamImpl& stream, uint32_t maxRowLength);

// The layout of a 2-D gather stream, which the programs read at its logical
// (column, row): never folded.
BufferLayout logicalLayout(const StreamImpl& stream);

// Buffer positions are handed to programs as floats with 0.5 added, which
// stay exact below 2^23; larger buffers are refused.
constexpr uint32_t kMaxBufferExtent = 1u << 23;

}  // namespace brook
