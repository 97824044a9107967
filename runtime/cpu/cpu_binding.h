// How the "cpu" backend hands one run's arguments to its range worker and
// calls it over part of the domain: shared by the plain runs, which store
// into the output stream (or the caller's memory), and the tiled runs,
// which store a producer's output into a buffer of a few rows and let its
// consumer read that buffer in place of the stream.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "runtime/cpu/cpu_kernel_context.h"
#include "runtime/run_plan.h"

namespace brook {
class StreamImpl;
}

namespace brook::cpu {

// Memory that holds rows [firstRow, firstRow + rows) of a stream whose rows
// are `rowLength` elements long, one after another from `base`.
struct StreamRows {
  uint32_t* base = nullptr;
  uint32_t firstRow = 0;
  uint32_t rows = 0;
  uint32_t rowLength = 0;
  size_t count() const { return size_t{rows} * rowLength; }
};

// All rows of `stream`, in its own buffer or in memory laid out like it.
StreamRows wholeStream(const StreamImpl& stream, uint32_t* base);

// A gather stream as the worker sees it: its view and the arrays behind it.
struct GatherStorage {
  std::array<int32_t, 2> extents{};
  std::array<int32_t, 2> lower{};
  std::array<int32_t, 2> upper{};
  GatherView view{};

  // The whole stream.
  explicit GatherStorage(const StreamImpl& stream);
  // Only the rows that `rows` holds, at their coordinates in the stream: a
  // gather of row y reads row y − rows.firstRow of the buffer. The worker
  // must read no other row.
  GatherStorage(const StreamImpl& stream, const StreamRows& rows);
};

struct OutputBinding {
  StreamRows rows;
};

// One worker's argument list for one call: `output` receives the outputs,
// and the gathers of `shown` (when not null) read `shownRows` instead.
class BoundArguments {
 public:
  BoundArguments(const RunPlan& plan, const StreamRows& output, const StreamImpl* shown = nullptr,
                 const StreamRows& shownRows = {});
  BoundArguments(const BoundArguments&) = delete;
  BoundArguments& operator=(const BoundArguments&) = delete;

  void** list() { return arguments_.data(); }
  const StreamRows& output() const { return output_.rows; }

 private:
  std::vector<GatherStorage> gathers_;
  OutputBinding output_;
  std::vector<void*> arguments_;
};

// Calls `worker` over the elements [first, end) of `domain` (numbered row
// by row from its first element) on the calling thread.
void callWorker(CpuRangeWorker worker, BoundArguments& arguments, const RunDomain& domain, int32_t first,
                int32_t end, bool outputReadSoon = false);

}  // namespace brook::cpu
