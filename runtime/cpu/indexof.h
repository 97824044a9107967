// Position of an output element, for CPU range workers.
#pragma once

#include "runtime/brook_types.h"

namespace brook::detail {

// The output stream whose elements the calling thread is computing right now:
// `count` elements at `base`, which are rows firstRow, firstRow + 1, ... of
// the stream (a run may compute part of its output into a buffer of its own).
struct CurrentOutput {
  const uint32_t* base = nullptr;
  uint64_t count = 0;
  uint32_t rowLength = 1;
  uint32_t firstRow = 0;
};

// Set by the CPU backend around each worker call on the calling thread.
void setCurrentOutput(const CurrentOutput& output);

}  // namespace brook::detail

// Given the address of an element of the output stream that the calling
// worker is computing, returns its position from the stream's origin: [0] is
// x (column), [1] is y (row), both integral; [2] and [3] are 0. Any other
// address gives (-1, -1, 0, 0).
brook::vec<float, 4> __indexof(const void* elementAddress);
