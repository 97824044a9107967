#include "runtime/cpu/cpu_backend.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <array>
#include <vector>

#include "runtime/const_impl.h"
#include "runtime/cpu/indexof.h"
#include "runtime/stream_impl.h"

namespace brook {
namespace {

// Elements handed to one worker call at least; below this a run stays on
// the calling thread, where it is cheaper than waking the pool.
constexpr int32_t kGrain = 2048;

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

 private:
  RunDomain domain_;
  static thread_local uint32_t discard_;
};

thread_local uint32_t DomainContext::discard_ = 0;

}  // namespace

void runOnCpu(CpuRangeWorker worker, const RunPlan& plan) {
  std::vector<GatherStorage> gathers;
  gathers.reserve(plan.arguments.size());
  OutputBinding output{plan.output->data(), plan.output->extent(0)};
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
  const detail::CurrentOutput current{plan.output->data(), plan.output->elementCount(),
                                      plan.output->extent(0)};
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
  tbb::parallel_for(tbb::blocked_range<int32_t>(0, count, kGrain),
                    [&](const tbb::blocked_range<int32_t>& r) { runRange(r.begin(), r.end()); });
}

}  // namespace brook
