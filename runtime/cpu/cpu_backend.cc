#include "runtime/cpu/cpu_backend.h"

#include <tbb/task_arena.h>

#include <algorithm>

#include "runtime/const_impl.h"
#include "runtime/cpu/cpu_binding.h"
#include "runtime/cpu/indexof.h"
#include "runtime/stream_impl.h"
#include "runtime/worker_pool.h"

namespace brook {
namespace cpu {
namespace {

// Element numbers count the domain row by row from its first element.
class DomainContext final : public CpuKernelContext {
 public:
  DomainContext(const RunDomain& domain, bool outputReadSoon) : domain_(domain), readSoon_(outputReadSoon) {}

  bool isInDomain(int32_t element) const override {
    return element >= 0 && static_cast<size_t>(element) < domain_.count();
  }

  void* outputAddress(void* outputHandle, int32_t element) const override {
    if (!isInDomain(element)) return &discard_;  // never a write outside the stream
    const StreamRows& output = static_cast<const OutputBinding*>(outputHandle)->rows;
    const auto e = static_cast<uint32_t>(element);
    const size_t row = domain_.y + e / domain_.width - output.firstRow;
    const size_t column = domain_.x + e % domain_.width;
    return output.base + row * output.rowLength + column;
  }

  int32_t rowRunLength(int32_t element, int32_t end) const override {
    if (element >= end) return 0;
    if (!isInDomain(element)) return 1;
    const auto e = static_cast<uint32_t>(element);
    const int64_t rowEnd = int64_t{e} - e % domain_.width + domain_.width;
    return static_cast<int32_t>(std::min<int64_t>(rowEnd, end) - element);
  }

  bool outputReadSoon() const override { return readSoon_; }

 private:
  RunDomain domain_;
  bool readSoon_;
  static thread_local uint32_t discard_;
};

thread_local uint32_t DomainContext::discard_ = 0;

}  // namespace

StreamRows wholeStream(const StreamImpl& stream, uint32_t* base) {
  return {base, 0, stream.extent(1), stream.extent(0)};
}

GatherStorage::GatherStorage(const StreamImpl& stream) {
  const uint32_t rank = stream.rank();
  // Slowest dimension first: rows, then columns.
  for (uint32_t d = 0; d < rank; ++d) {
    extents[d] = static_cast<int32_t>(stream.extent(rank - 1 - d));
    upper[d] = extents[d];
  }
  view = {rank, int32_t{sizeof(uint32_t)}, extents.data(), lower.data(), upper.data(), stream.data()};
}

GatherStorage::GatherStorage(const StreamImpl& stream, const StreamRows& rows) : GatherStorage(stream) {
  // Coordinate y reads element lower + y of dimension 0 (the rows): the
  // buffer's row y − firstRow.
  extents[0] = static_cast<int32_t>(rows.rows);
  lower[0] = -static_cast<int32_t>(rows.firstRow);
  upper[0] = static_cast<int32_t>(stream.extent(1)) - static_cast<int32_t>(rows.firstRow);
  view.data = rows.base;
}

BoundArguments::BoundArguments(const RunPlan& plan, const StreamRows& output, const StreamImpl* shown,
                               const StreamRows& shownRows)
    : output_{output}, arguments_(plan.arguments.size(), nullptr) {
  gathers_.reserve(plan.arguments.size());
  for (size_t i = 0; i < plan.arguments.size(); ++i) {
    const RunArgument& a = plan.arguments[i];
    switch (a.kind) {
      case RunArgument::Kind::Constant:
        arguments_[i] = const_cast<int32_t*>(a.constant->valueAddress());
        break;
      case RunArgument::Kind::Gather:
        if (a.stream == shown) {
          arguments_[i] = &gathers_.emplace_back(*a.stream, shownRows).view;
        } else {
          arguments_[i] = &gathers_.emplace_back(*a.stream).view;
        }
        break;
      case RunArgument::Kind::Output:
        arguments_[i] = &output_;
        break;
    }
  }
}

void callWorker(CpuRangeWorker worker, BoundArguments& arguments, const RunDomain& domain, int32_t first,
                int32_t end, bool outputReadSoon) {
  const DomainContext context(domain, outputReadSoon);
  const StreamRows& output = arguments.output();
  detail::setCurrentOutput({output.base, output.count(), output.rowLength, output.firstRow});
  worker(context, arguments.list(), first, end);
  detail::setCurrentOutput({});
}

}  // namespace cpu

namespace {

// Runs of up to this many elements stay on the calling thread: waking the
// pool costs more than a small image takes to compute (a 64x64 call took
// three times as long on the pool).
constexpr int32_t kGrain = 65536;
// Larger runs are split into ranges of whole domain rows, so that a worker
// sees many whole rows it can compute together. A range holds a multiple of
// kRowQuantum rows (workers that compute several rows per vector then fill
// every vector), at most kMaxRangeRows, and no more than leaves each thread
// of the pool kRangesPerThread ranges to balance the load with.
constexpr int32_t kMaxRangeRows = 128;
constexpr int32_t kRangesPerThread = 4;

}  // namespace

void runOnCpu(CpuRangeWorker worker, const RunPlan& plan, uint32_t* outputBase) {
  uint32_t* const base = outputBase != nullptr ? outputBase : plan.output->data();
  cpu::BoundArguments arguments(plan, cpu::wholeStream(*plan.output, base));
  const auto count = static_cast<int32_t>(plan.domain.count());
  auto runRange = [&](int32_t first, int32_t end) { cpu::callWorker(worker, arguments, plan.domain, first, end); };
  if (count <= kGrain) {
    runRange(0, count);
    return;
  }
  const auto rowLength = static_cast<int32_t>(plan.domain.width);
  const auto rows = static_cast<int32_t>(plan.domain.height);
  const int32_t threads = std::max(1, tbb::this_task_arena::max_concurrency());
  const int32_t balanced = rows / (kRangesPerThread * threads) / kRowQuantum * kRowQuantum;
  const int32_t rangeRows = std::clamp(balanced, kRowQuantum, kMaxRangeRows);
  const int32_t ranges = (rows + rangeRows - 1) / rangeRows;
  // One task per range, taken dynamically: a pass suffers badly from one
  // busy core if work is handed out in fixed shares.
  parallelRanges(
      0, ranges, 1,
      [&](int32_t first, int32_t end) {
        for (int32_t range = first; range < end; ++range) {
          const int32_t firstRow = range * rangeRows;
          const int32_t endRow = std::min(rows, firstRow + rangeRows);
          runRange(firstRow * rowLength, endRow * rowLength);
        }
      },
      tbb::simple_partitioner());
}

}  // namespace brook
