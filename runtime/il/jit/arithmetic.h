// ALU instructions in generated code: each opcode as vector IR over all
// lanes, with the executor's results word for word (lane_ops.h defines
// them). Where LLVM leaves a result open (poison on out-of-range
// conversions, unspecified NaN bits) the IR computes a safe value and fixes
// the special lanes afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/il/jit/kernel_context.h"
#include "runtime/il/jit/registers.h"
#include "runtime/il/program.h"

namespace brook::il::jit {

class Arithmetic {
 public:
  // `defaultNaN` is what the host's float add gives for an invalid
  // operation such as inf - inf.
  Arithmetic(KernelContext& kernel, Registers& registers, uint32_t defaultNaN)
      : k_(kernel), registers_(registers), defaultNaN_(defaultNaN) {}

  // An instruction of OpKind::Alu.
  void emit(const Instruction& in);

 private:
  llvm::Value* component(const Instruction& in, size_t c);
  // The result of a float add or mul `result` of x and y with the NaN the
  // host's own instruction gives (LLVM leaves NaN bits open, and folds
  // negations into the operation): the first NaN operand made quiet, else
  // the host's default NaN for an invalid operation.
  llvm::Value* withHostNaNs(llvm::Value* x, llvm::Value* y, llvm::Value* result);

  KernelContext& k_;
  Registers& registers_;
  const uint32_t defaultNaN_;
};

}  // namespace brook::il::jit
