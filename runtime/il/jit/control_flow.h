// Control flow in generated code, and the walk over the program that sends
// every other instruction to its family (arithmetic.h, sampling.h).
//
// Calls are expanded in place (the validator rules out recursion), so the
// program becomes one function and LLVM sees every register access.
// Structured control flow maps onto basic blocks with the executor's masks:
// an if/else/endif computes the mask of each side and branches past a side
// no lane takes; a loop repeats while any lane is left in it; break_* moves
// lanes out of the loop's mask. Whenever a mask runs empty the code jumps to
// the end of the innermost block, exactly where the executor jumps.
//
// Known register values (registers.h) are kept where paths join for the
// temp components the block does not write, and inside a loop only for
// those no iteration writes.
//
// Budget: the executor charges every instruction to the lanes active when it
// runs. The mask only changes at control instructions, so the instructions
// since the last change are one compile-time count, added to the counts of
// the active lanes just before the mask changes or code paths join. Counts
// are compared with the budget on every loop back edge (so a runaway element
// is caught within one iteration) and at endmain; as counts only grow, the
// outcome is the executor's: BudgetExceeded exactly when some element runs
// more instructions than the budget. Between two comparisons a count grows
// by at most the size of the generated code, which kMaxNativeBudget leaves
// room for in 32 bits.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "runtime/il/jit/arithmetic.h"
#include "runtime/il/jit/kernel_context.h"
#include "runtime/il/jit/registers.h"
#include "runtime/il/jit/sampling.h"
#include "runtime/il/program.h"

namespace brook::il::jit {

// Index of the endmain or ret that closes the region starting at `pc`.
uint32_t regionEnd(const Program& program, uint32_t pc);

class ControlFlow {
 public:
  ControlFlow(KernelContext& kernel, const Program& program, Registers& registers, Arithmetic& arithmetic,
              Sampling& sampling);

  // Emits the instructions from `pc` to the region's endmain or ret, calls
  // expanded; at endmain the kernel stores o0 and returns.
  void emitRegion(uint32_t pc);

 private:
  // An if/else/endif or whileloop/endloop block open in the current region.
  struct Block {
    bool loop = false;
    llvm::AllocaInst* parent = nullptr;  // the mask when the block was entered
    // if: lanes that took the then-branch; loop: lanes that broke out.
    llvm::AllocaInst* lanes = nullptr;
    llvm::BasicBlock* elseBlock = nullptr;  // if with an else: where the else starts
    llvm::BasicBlock* join = nullptr;       // if: its endif; loop: its endloop
    llvm::BasicBlock* skip = nullptr;       // where an emptied mask continues
    llvm::BasicBlock* header = nullptr;     // loop: the first block of the body
    uint32_t opener = 0;                    // the if_* or whileloop instruction
    // Known values that hold again where the block's paths join.
    KnownValues known;
  };

  void openIf(const Instruction& in, uint32_t pc, std::vector<Block>& blocks);
  void openElse(uint32_t pc, std::vector<Block>& blocks);
  void closeIf(uint32_t pc, std::vector<Block>& blocks);
  void openLoop(const Instruction& in, uint32_t pc, std::vector<Block>& blocks);
  void breakLoop(const Instruction& in, std::vector<Block>& blocks);
  void closeLoop(std::vector<Block>& blocks);
  void endMain();

  // The lanes whose condition (component 0 of src) is non-zero.
  llvm::Value* nonZeroLanes(const SrcOperand& src);
  // Continues in a new block when `lanes` has an active lane, else at `otherwise`.
  void continueIfAny(llvm::Value* lanes, llvm::BasicBlock* otherwise);
  // Temp components written by instructions [from, to), callees included.
  TempSet writes(uint32_t from, uint32_t to);

  // Adds the pending instruction count to the active lanes.
  void charge();
  // Leaves with status 1 when some lane has exceeded the budget.
  void checkBudget();

  KernelContext& k_;
  const Program& program_;
  Registers& registers_;
  Arithmetic& arithmetic_;
  Sampling& sampling_;
  std::map<uint32_t, TempSet> functionWrites_;  // by the function's first instruction

  llvm::Value* budget_ = nullptr;
  llvm::AllocaInst* counts_ = nullptr;  // instructions charged to each lane
  llvm::BasicBlock* exceeded_ = nullptr;
  uint32_t pending_ = 0;  // instructions run since the counts were last charged
};

}  // namespace brook::il::jit
