#include "runtime/cpu/cpu_backend.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <vector>

#include "runtime/const_impl.h"
#include "runtime/cpu/indexof.h"
#include "runtime/stream_impl.h"
#include "runtime/worker_pool.h"

namespace brook {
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
constexpr int32_t kRowQuantum = 16;
constexpr int32_t kMaxRangeRows = 128;
constexpr int32_t kRangesPerThread = 4;

// A gather stream's view together with the arrays it points into.
struct GatherStorage {
  std::array<int32_t, 2> extents{};
  std::array<int32_t, 2> lower{};
  std::array<int32_t, 2> upper{};
  GatherView view{};

  explicit GatherStorage(const StreamImpl& stream) {
    const uint32_t rank = stream.rank();
    // Slowest dimension first: rows, then columns.
    for (uint32_t d = 0; d < rank; ++d) {
      extents[d] = static_cast<int32_t>(stream.extent(rank - 1 - d));
      upper[d] = extents[d];
    }
    view = {rank, int32_t{sizeof(uint32_t)}, extents.data(), lower.data(), upper.data(),
            stream.data()};
  }
};

struct OutputBinding {
  uint32_t* base;
  uint32_t rowLength;
};

// Element numbers count the domain row by row from its first element.
class DomainContext final : public CpuKernelContext {
 public:
  explicit DomainContext(const RunDomain& domain) : domain_(domain) {}

  bool isInDomain(int32_t element) const override {
    return element >= 0 && static_cast<size_t>(element) < domain_.count();
  }

  void* outputAddress(void* outputHandle, int32_t element) const override {
    if (!isInDomain(element)) return &discard_;  // never a write outside the stream
    const auto* output = static_cast<const OutputBinding*>(outputHandle);
    const auto e = static_cast<uint32_t>(element);
    const size_t row = domain_.y + e / domain_.width;
    const size_t column = domain_.x + e % domain_.width;
    return output->base + row * output->rowLength + column;
  }

  int32_t rowRunLength(int32_t element, int32_t end) const override {
    if (element >= end) return 0;
    if (!isInDomain(element)) return 1;
    const auto e = static_cast<uint32_t>(element);
    const int64_t rowEnd = int64_t{e} - e % domain_.width + domain_.width;
    return static_cast<int32_t>(std::min<int64_t>(rowEnd, end) - element);
  }

 private:
  RunDomain domain_;
  static thread_local uint32_t discard_;
};

thread_local uint32_t DomainContext::discard_ = 0;

}  // namespace

void runOnCpu(CpuRangeWorker worker, const RunPlan& plan, uint32_t* outputBase) {
  uint32_t* const base = outputBase != nullptr ? outputBase : plan.output->data();
  std::vector<GatherStorage> gathers;
  gathers.reserve(plan.arguments.size());
  OutputBinding output{base, plan.output->extent(0)};
  std::vector<void*> arguments(plan.arguments.size(), nullptr);
  for (size_t i = 0; i < plan.arguments.size(); ++i) {
    const RunArgument& a = plan.arguments[i];
    switch (a.kind) {
      case RunArgument::Kind::Constant:
        arguments[i] = const_cast<int32_t*>(a.constant->valueAddress());
        break;
      case RunArgument::Kind::Gather:
        arguments[i] = &gathers.emplace_back(*a.stream).view;
        break;
      case RunArgument::Kind::Output:
        arguments[i] = &output;
        break;
    }
  }

  const DomainContext context(plan.domain);
  const detail::CurrentOutput current{base, plan.output->elementCount(), plan.output->extent(0)};
  const auto count = static_cast<int32_t>(plan.domain.count());
  auto runRange = [&](int32_t first, int32_t end) {
    detail::setCurrentOutput(current);
    worker(context, arguments.data(), first, end);
    detail::setCurrentOutput({});
  };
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
