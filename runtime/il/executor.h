// Runs validated programs over batches of elements on the CPU.
//
// Thread safety: an Executor owns its scratch (the batch register file and
// control stack) and is used by one thread at a time; a const Program and
// const Bindings may be shared by any number of Executors running at once.
// There is no global mutable state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/il/batch.h"
#include "runtime/il/bindings.h"
#include "runtime/il/program.h"

namespace brook::il {

enum class RunStatus {
  Ok,
  // Some element executed more instructions than the budget allows; the
  // outputs of the batch are not written.
  BudgetExceeded,
  // More than kBatch elements were passed to runBatch.
  BatchTooLarge,
};

std::string_view toString(RunStatus status);

// Instructions one element may execute, control flow included.
inline constexpr uint64_t kDefaultInstructionBudget = 1'000'000;

// Where to store o0 per element; null components are not stored.
struct BatchOutput {
  uint32_t* x = nullptr;
  uint32_t* y = nullptr;
  uint32_t* z = nullptr;
  uint32_t* w = nullptr;
};

class Executor {
 public:
  Executor();
  ~Executor();
  Executor(Executor&&) noexcept;
  Executor& operator=(Executor&&) noexcept;

  // Runs `program` for n <= kBatch elements whose v0.xy are (vx[i], vy[i])
  // (v0.zw read 0; vx and vy may be null when the program does not read v0),
  // and stores o0 of element i into out.*[i]. Temporaries and o0 start at 0.
  // Preconditions, not checked here: `program` came from assemble() and
  // checkBindings(program, bindings) found no error.
  RunStatus runBatch(const Program& program, const Bindings& bindings, const float* vx, const float* vy,
                     size_t n, const BatchOutput& out, uint64_t budgetPerElement = kDefaultInstructionBudget);

  // The same, storing only o0.x.
  RunStatus runBatch(const Program& program, const Bindings& bindings, const float* vx, const float* vy,
                     size_t n, uint32_t* outX, uint64_t budgetPerElement = kDefaultInstructionBudget);

  // Any number of elements, kBatch at a time; stops at the first batch that
  // does not finish.
  RunStatus run(const Program& program, const Bindings& bindings, const float* vx, const float* vy, size_t n,
                const BatchOutput& out, uint64_t budgetPerElement = kDefaultInstructionBudget);

 private:
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;
};

}  // namespace brook::il
