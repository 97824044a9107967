// Control flow in generated code: the walk over the program's structured
// form (structure.h) that sends every other instruction to its family
// (arithmetic.h, sampling.h).
//
// Calls are expanded in place, so the program becomes one function and LLVM
// sees every register access. Structured control flow maps onto basic
// blocks with the executor's masks: an if/else/endif computes the mask of
// each side and branches past a side no lane takes; a loop repeats while
// any lane is left in it; break_* moves lanes out of the loop's mask.
// Whenever a mask runs empty the code jumps to the end of the innermost
// block, exactly where the executor jumps.
//
// Known register values (registers.h) are kept where paths join for the
// temp components the block does not write, and inside a loop only for
// those no iteration writes.
//
// Budget (budget.h): each lane's count is a vector of 32-bit words; the
// structured form's charge at each control point is added to the active
// lanes, and counts are compared with the budget on every loop back edge
// and at endmain. kMaxNativeBudget keeps them from wrapping.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/il/jit/arithmetic.h"
#include "runtime/il/jit/kernel_context.h"
#include "runtime/il/jit/registers.h"
#include "runtime/il/jit/sampling.h"
#include "runtime/il/program.h"
#include "runtime/il/structure.h"

namespace brook::il::jit {

class ControlFlow {
 public:
  ControlFlow(KernelContext& kernel, const Program& program, Registers& registers, Arithmetic& arithmetic,
              Sampling& sampling);

  // Emits the whole program; at endmain the kernel stores o0 and returns.
  void emitProgram(const StructuredProgram& structured);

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
    // Known values that hold again where the block's paths join.
    KnownValues known;
  };

  // `blocks` are the blocks open in the current function.
  void emit(const Nodes& nodes, std::vector<Block>& blocks);
  void emitIf(const Node& node, std::vector<Block>& blocks);
  void openIf(const Node& node, std::vector<Block>& blocks);
  void openElse(const Node& node, std::vector<Block>& blocks);
  void closeIf(const Node& node, std::vector<Block>& blocks);
  void emitLoop(const Node& node, std::vector<Block>& blocks);
  void breakLoop(const Node& node, std::vector<Block>& blocks);
  void endMain(uint32_t instructions);

  // The lanes whose condition (component 0 of src) is non-zero.
  llvm::Value* nonZeroLanes(const SrcOperand& src);
  // Continues in a new block when `lanes` has an active lane, else at `otherwise`.
  void continueIfAny(llvm::Value* lanes, llvm::BasicBlock* otherwise);
  // Adds `instructions` to the counts of the active lanes.
  void charge(uint32_t instructions);
  // Leaves with status 1 when some lane has exceeded the budget.
  void checkBudget();

  KernelContext& k_;
  const Program& program_;
  Registers& registers_;
  Arithmetic& arithmetic_;
  Sampling& sampling_;
  llvm::Value* budget_ = nullptr;
  llvm::AllocaInst* counts_ = nullptr;  // instructions charged to each lane
  llvm::BasicBlock* exceeded_ = nullptr;
};

}  // namespace brook::il::jit
