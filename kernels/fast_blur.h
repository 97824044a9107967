// The fast CPU forms of both passes. They compute the same words as the
// element functions, which stay the definition of the result: runs of
// outputs whose arguments have the plain shape the pipeline makes go through
// the vector core, and every other element through the element function.
//
// The range workers (horizontal_pass.cc, vertical_pass.cc) call in here and
// pass their element function along; this layer never names a kernel, so
// the calls go one way: range worker, fast form, element function.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kernels/fast_blur_simd.h"
#include "kernels/output_element.h"
#include "kernels/range_worker.h"
#include "runtime/cpu/cpu_kernel_context.h"

namespace kernels::fast {

// The call's weights in the forms the vector core reads, kept on the stack
// of the range worker.
struct Taps {
  uint32_t pairsLow[kMaxReach + 1];
  uint32_t pairsHigh[kMaxReach + 1];
  uint32_t prefix[2 * kMaxReach + 2];
};

// One range-worker call's pass for the vector core. The source buffer may
// hold only some of the stream's rows: its row 0 is the stream's row
// firstSourceRow, and the vector core's rows are the buffer's.
struct FastPass {
  PassSetup setup{};
  Taps taps;
  int32_t firstSourceRow = 0;
};

// Fills the pass (all but the vertical pass's fill colour and mix) for a
// call whose source is plain and whose window extent is the source's width;
// false when the call needs the element functions throughout.
bool preparePass(FastPass& pass, PassKind kind, int32_t radius, const brook::GatherView& weights,
                 const brook::GatherView& source, int32_t extent);

// Walks [first, end) as runs of one domain row each. Consecutive runs over
// the same source rows at consecutive source columns form one chunk for the
// vector core; a run that does not fit that shape, or every run when `pass`
// is null, goes to `element`.
template <typename Element>
void runPass(const brook::CpuKernelContext& context, void* output, int32_t first, int32_t end, const FastPass* pass,
             Element element) {
  auto slow = [&](int32_t from, int32_t to) { forEachOutputElement(context, output, from, to, element); };
  if (pass == nullptr) {
    slow(first, end);
    return;
  }
  PassSetup readSoon = pass->setup;
  readSoon.outputReadSoon = context.outputReadSoon();
  const PassSetup* const setup = &readSoon;
  const auto positionOf = [](uint32_t* address) { return integerPosition(OutputElement{0, address}); };
  uint32_t* runs[kChunkColumns];
  int32_t e = first;
  while (e < end) {
    Chunk chunk{0, 0, 0, 0, runs};
    int32_t cursor = e;
    while (chunk.columnCount < kChunkColumns && cursor < end && context.isInDomain(cursor)) {
      const int32_t length = context.rowRunLength(cursor, end);
      auto* address = static_cast<uint32_t*>(context.outputAddress(output, cursor));
      const Position p = positionOf(address);
      // The run must be contiguous along its source row's columns and lie
      // inside the source buffer.
      const int64_t row = int64_t{p.x} - pass->firstSourceRow;
      if (length < 1 || row < 0 || row > setup->rows - length || p.y < 0 || p.y >= setup->columns) break;
      auto* last = static_cast<uint32_t*>(context.outputAddress(output, cursor + length - 1));
      const Position q = positionOf(last);
      if (last != address + (length - 1) || q.x != p.x + length - 1 || q.y != p.y) break;
      if (chunk.columnCount == 0) {
        chunk.firstRow = static_cast<int32_t>(row);
        chunk.rowCount = length;
        chunk.firstColumn = p.y;
      } else if (length != chunk.rowCount || row != chunk.firstRow || p.y != chunk.firstColumn + chunk.columnCount) {
        break;
      }
      runs[chunk.columnCount++] = address;
      cursor += length;
    }
    if (chunk.columnCount == 0) {
      const int32_t length = std::max(1, context.rowRunLength(e, end));
      slow(e, e + length);
      e += length;
      continue;
    }
    computeChunk(*setup, chunk);
    e = cursor;
  }
}

}  // namespace kernels::fast
