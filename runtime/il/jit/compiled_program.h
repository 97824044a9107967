// IL programs compiled to native code. compile() turns a validated Program
// into a function that runs a group of elements with vector instructions,
// following the executor's semantics exactly: the same results word for
// word, and the same RunStatus (the per-element instruction budget is counted
// per element, as the executor counts it). The executor stays the reference;
// callers keep using it when compile() fails or no compiler was built in.
//
// Thread safety: a CompiledProgram is immutable after compile(); any number
// of threads may call runBatch at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/il/batch.h"
#include "runtime/il/bindings.h"
#include "runtime/il/budget.h"
#include "runtime/il/executor.h"
#include "runtime/il/jit/kernel_signature.h"
#include "runtime/il/program.h"
#include "runtime/il/result.h"

namespace brook::il::jit {

// Owns the memory of generated code.
class NativeCode {
 public:
  virtual ~NativeCode() = default;
};

// Calls are inlined into one function; programs whose calls would expand
// beyond this many instructions are not compiled.
inline constexpr uint32_t kMaxInlinedInstructions = 16384;

// Generated code counts instructions per element in 32 bits. A larger budget
// is served by the executor, so the result is the same for every budget.
inline constexpr uint64_t kMaxNativeBudget = largestBudgetCountedIn32Bits(kMaxInlinedInstructions);

// Resources whose sides are at most kSmallResourceExtent and whose elements
// are all numbered below 2^31 take a faster path through generated code.
inline constexpr uint32_t kSmallResourceExtent = 1u << 24;
constexpr bool isSmallResource(const Resource& r) {
  return r.width <= kSmallResourceExtent && r.height <= kSmallResourceExtent &&
         (uint64_t{r.height} - 1) * r.rowPitch + r.width <= uint64_t{INT32_MAX};
}

class CompiledProgram {
 public:
  // Built by compile(): `general` serves any bindings, `small` those whose
  // resources are all small.
  CompiledProgram(Program program, std::unique_ptr<NativeCode> code, KernelFunction general, KernelFunction small,
                  uint32_t lanes);
  ~CompiledProgram();
  CompiledProgram(const CompiledProgram&) = delete;
  CompiledProgram& operator=(const CompiledProgram&) = delete;

  // The contract of Executor::runBatch for the program given to compile():
  // n <= kBatch elements at (vx[i], vy[i]), o0 of element i stored to out.*[i];
  // outputs are not written unless the status is Ok. checkBindings() must
  // have accepted `bindings` for the program.
  RunStatus runBatch(const Bindings& bindings, const float* vx, const float* vy, size_t n, const BatchOutput& out,
                     uint64_t budgetPerElement = kDefaultInstructionBudget) const;
  RunStatus runBatch(const Bindings& bindings, const float* vx, const float* vy, size_t n, uint32_t* outX,
                     uint64_t budgetPerElement = kDefaultInstructionBudget) const;

  // Elements one call of the generated function runs in lock step.
  uint32_t lanes() const { return lanes_; }
  const Program& program() const { return program_; }

 private:
  Program program_;
  std::unique_ptr<NativeCode> code_;
  KernelFunction general_;
  KernelFunction small_;
  uint32_t lanes_;
};

// Compiles a program. Never throws for a program it cannot handle; it
// returns the reason instead.
Result<std::unique_ptr<CompiledProgram>> compile(const Program& program);

// Whether this build contains the compiler at all.
bool compilerAvailable();

}  // namespace brook::il::jit
