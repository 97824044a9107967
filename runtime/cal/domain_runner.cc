/*
 * Evaluates a pass program for each element of a domain and stores the results at their logical
 * places in the output. The domain is numbered row by row and split into ranges, which are worked
 * through in batches: positions are computed, the batch is run by native code or the thread's
 * executor, and its words are scattered. The ranges share one atomic status, through which a
 * failure in one stops the others before their next batch.
 */
#include "runtime/cal/domain_runner.h"

#include <array>
#include <atomic>

#include "runtime/il/batch.h"
#include "runtime/worker_pool.h"

namespace brook {
namespace {

// Batches handed to one task at least.
constexpr size_t kBatchesPerTask = 4;

il::Executor& threadExecutor() {
  // One per thread: it owns the batch registers and is reused by every run.
  static thread_local il::Executor executor;
  return executor;
}

}  // namespace

il::RunStatus runOverDomain(const DomainRun& run, const il::jit::CompiledProgram* native) {
  const il::Program& program = run.program;
  const il::Bindings& bindings = run.bindings;
  const BufferLayout& outputLayout = run.outputLayout;
  const RunDomain& domain = run.domain;
  const uint64_t budgetPerElement = run.budgetPerElement;
  uint32_t* output = run.output.data();
  const size_t count = domain.count();
  // The tasks use this and the other locals by reference, so they must all have finished before
  // the function returns.
  std::atomic<int> failure{static_cast<int>(il::RunStatus::Ok)};

  auto runElements = [&](size_t first, size_t end) {
    std::array<float, il::kBatch> vx, vy;
    std::array<uint32_t, il::kBatch> words;
    std::array<size_t, il::kBatch> places;
    il::Executor* executor = native == nullptr ? &threadExecutor() : nullptr;
    for (size_t start = first; start < end; start += il::kBatch) {
      if (failure.load(std::memory_order_relaxed) != static_cast<int>(il::RunStatus::Ok)) return;
      const size_t n = std::min(il::kBatch, end - start);
      // Element e sits at column e % width, row e / width of the domain;
      // one division per batch, then the position steps along.
      uint32_t column = static_cast<uint32_t>(start % domain.width);
      // In a domain 100 wide, element 250 starts at column 50 of row 2.
      uint32_t row = static_cast<uint32_t>(start / domain.width);
      for (size_t i = 0; i < n; ++i) {
        const uint32_t x = domain.x + column;
        const uint32_t y = domain.y + row;
        if (++column == domain.width) {
          column = 0;
          ++row;
        }
        uint32_t bx = 0, by = 0;
        outputLayout.bufferPosition(x, y, bx, by);
        vx[i] = static_cast<float>(bx) + 0.5f;
        vy[i] = static_cast<float>(by) + 0.5f;
        // The program sees the buffer position, which may be folded, but the result goes to the
        // unfolded logical index.
        places[i] = size_t{y} * outputLayout.columns + x;
      }
      const il::RunStatus status =
          native != nullptr
              ? native->runBatch(bindings, vx.data(), vy.data(), n, words.data(), budgetPerElement)
              : executor->runBatch(program, bindings, vx.data(), vy.data(), n, words.data(), budgetPerElement);
      if (status != il::RunStatus::Ok) {
        // If several ranges fail, the last status stored is the one returned.
        failure.store(static_cast<int>(status), std::memory_order_relaxed);
        return;
      }
      // Words are stored only after the whole batch succeeded; batches finished before a failure
      // stay in the output.
      for (size_t i = 0; i < n; ++i) output[places[i]] = words[i];
    }
  };

  const size_t grain = il::kBatch * kBatchesPerTask;
  // Small domains run on the calling thread. An empty one also lands here, where the loop body,
  // with its division by the width, is not entered.
  if (count <= grain) {
    runElements(0, count);
  } else {
    parallelRanges(size_t{0}, count, grain, runElements);
  }
  return static_cast<il::RunStatus>(failure.load());
}

}  // namespace brook
