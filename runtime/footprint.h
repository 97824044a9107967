// Where a run reads the output of the run before it, for a runtime that
// runs the two together tile by tile instead of one after the other.
#pragma once

#include <cstdint>
#include <limits>

namespace brook {

// Element (x, y) of the consumer's output reads the producer's output
// stream only in the rows within `rowMargin` of one of its coordinates
// (x when `rowsFollowX`, y otherwise), and in those rows only the columns
// within `columnMargin` of its other coordinate. It is the consumer
// kernel's promise; the runtime relies on it and checks nothing.
struct Footprint {
  static constexpr uint32_t kAnyColumn = std::numeric_limits<uint32_t>::max();

  bool rowsFollowX = true;
  uint32_t rowMargin = 0;
  uint32_t columnMargin = kAnyColumn;
};

}  // namespace brook
