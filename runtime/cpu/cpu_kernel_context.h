// How the CPU backend presents a run to a kernel's CPU range worker.
#pragma once

#include <cstdint>

namespace brook {

// A gather stream as the CPU backend hands it to a worker. The arrays list
// the dimensions slowest first: for a 2-D stream entry 0 describes the rows
// (y) and entry 1 the columns (x).
struct GatherView {
  uint32_t rank;
  int32_t elementSize;          // bytes per element
  const int32_t* dimExtents;    // elements along each dimension of the buffer
  const int32_t* lowerBounds;   // first valid coordinate of each dimension
  const int32_t* upperBounds;   // end (exclusive) of the valid coordinates
  const void* data;             // the buffer's first element
};

// The runtime's side of a range-worker call. Element numbers run over the
// domain of the run; the worker passes them unchanged to both operations.
class CpuKernelContext {
 public:
  virtual bool isInDomain(int32_t element) const = 0;
  // Address of `element` in the output stream named by the worker's output
  // argument handle.
  virtual void* outputAddress(void* outputHandle, int32_t element) const = 0;
  // How many elements from `element` on, and before `end`, lie in the same
  // domain row as `element`: their output addresses follow one another, so a
  // worker may compute them together. At least 1 while element < end; a
  // context that cannot tell answers 1.
  virtual int32_t rowRunLength(int32_t element, int32_t end) const {
    return element < end ? 1 : 0;
  }
  // Whether the outputs are read again soon after they are stored, while
  // they can still be in cache: a worker then stores them so that they stay
  // there rather than straight to memory.
  virtual bool outputReadSoon() const { return false; }

 protected:
  ~CpuKernelContext() = default;
};

// A kernel's CPU form: called with the context, one untyped pointer per
// argument in argument order (a constant's value address, a GatherView
// address, or an output handle), and the element range [first, end).
using CpuRangeWorker = void (*)(const CpuKernelContext& context, void** arguments, int32_t first,
                                int32_t end);

}  // namespace brook
