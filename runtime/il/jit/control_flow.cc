/*
 * Turns the tree of structured nodes into branches and masks in one recursive walk. The vector of
 * open blocks is a stack used while generating; the masks its entries point to are variables of
 * the running kernel. Code lands where k_.builder stands, so each step that branches also moves
 * the builder to where emission goes on. Charges are emitted before the mask changes, since they
 * count the lanes active at that point.
 */
#include "runtime/il/jit/control_flow.h"

namespace brook::il::jit {

namespace {

// Null when no loop is open in the current function, which tells closeIf that no lane can have
// broken out. A break needs an open loop in the same list, since breakLoop dereferences the
// result.
template <typename Block>
Block* innermostLoop(std::vector<Block>& blocks) {
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    if (it->loop) return &*it;
  }
  return nullptr;
}

}  // namespace

ControlFlow::ControlFlow(KernelContext& kernel, const Program& program, Registers& registers, Arithmetic& arithmetic,
                         Sampling& sampling)
    : k_(kernel),
      program_(program),
      registers_(registers),
      arithmetic_(arithmetic),
      sampling_(sampling),
      budget_(kernel.argument(KernelParameter::Budget)) {
  // Zeroed in the entry block, so a loop's back edge does not reset the counts.
  counts_ = k_.slot(k_.vi32, "counts");
  k_.entry.CreateStore(k_.splat(0), counts_);
  exceeded_ = k_.newBlock("budget_exceeded");
  llvm::IRBuilder<>(exceeded_).CreateRet(llvm::ConstantInt::get(k_.i32, 1));
}

void ControlFlow::emitProgram(const StructuredProgram& structured) {
  std::vector<Block> blocks;
  emit(structured.main, blocks);
  endMain(structured.chargeAtEndMain);
}

void ControlFlow::emit(const Nodes& nodes, std::vector<Block>& blocks) {
  for (const Node& node : nodes) {
    const Instruction& in = program_.code[node.pc];
    switch (node.kind) {
      case NodeKind::Alu: arithmetic_.emit(in); break;
      case NodeKind::Sample: sampling_.emit(in); break;
      case NodeKind::If: emitIf(node, blocks); break;
      case NodeKind::Loop: emitLoop(node, blocks); break;
      case NodeKind::Break: breakLoop(node, blocks); break;
      case NodeKind::Call: {
        // A function's blocks are its own: its breaks leave its own loops.
        std::vector<Block> calleeBlocks;
        // Every block the callee opens restores the mask on closing, so the caller goes on with
        // the lanes it had.
        emit(node.block->body, calleeBlocks);
        break;
      }
    }
  }
}

void ControlFlow::emitIf(const Node& node, std::vector<Block>& blocks) {
  openIf(node, blocks);
  emit(node.block->body, blocks);
  if (node.block->elsePc != kNoTarget) {
    openElse(node, blocks);
    emit(node.block->otherwise, blocks);
  }
  closeIf(node, blocks);
}

void ControlFlow::openIf(const Node& node, std::vector<Block>& blocks) {
  const Instruction& in = program_.code[node.pc];
  charge(node.charge);
  llvm::Value* condition = nonZeroLanes(in.src[0]);
  if (in.op == Opcode::IfLogicalZ) condition = k_.builder.CreateNot(condition);
  llvm::Value* current = k_.mask();
  // With mask 1110 and condition 0110, taken is 0110, and an else later gets 1110 & ~0110 = 1000.
  llvm::Value* taken = k_.builder.CreateAnd(condition, current);
  // A condition that folded to true in every lane keeps the mask.
  const bool allTaken = KernelContext::isAllOnes(condition);
  if (allTaken) taken = current;
  Block block;
  block.known = registers_.known();
  block.parent = k_.slot(k_.vmask, "if_parent");
  block.lanes = k_.slot(k_.vmask, "if_taken");
  k_.builder.CreateStore(current, block.parent);
  k_.builder.CreateStore(taken, block.lanes);
  block.join = k_.newBlock("endif");
  if (node.block->elsePc != kNoTarget) block.elseBlock = k_.newBlock("else");
  block.skip = block.elseBlock != nullptr ? block.elseBlock : block.join;
  if (!allTaken) {
    k_.setMask(taken);
    continueIfAny(taken, block.skip);
  }
  blocks.push_back(block);
}

void ControlFlow::openElse(const Node& node, std::vector<Block>& blocks) {
  // Emitted at the end of the then side, so only lanes that get there pay; a jump to the else
  // skips it.
  charge(node.block->chargeAtElse);
  Block& block = blocks.back();
  k_.builder.CreateBr(block.elseBlock);
  k_.builder.SetInsertPoint(block.elseBlock);
  llvm::Value* other =
      k_.andNot(k_.builder.CreateLoad(k_.vmask, block.parent), k_.builder.CreateLoad(k_.vmask, block.lanes));
  k_.setMask(other);
  // The then side may have run before this, so what it writes is no longer known here.
  registers_.setKnown(Registers::without(block.known, node.block->bodyWrites));
  block.skip = block.join;
  continueIfAny(other, block.join);
}

void ControlFlow::closeIf(const Node& node, std::vector<Block>& blocks) {
  charge(node.block->chargeAtEnd);
  const Block block = blocks.back();
  blocks.pop_back();
  k_.builder.CreateBr(block.join);
  k_.builder.SetInsertPoint(block.join);
  registers_.setKnown(Registers::without(block.known, node.block->bodyWrites | node.block->otherwiseWrites));
  llvm::Value* back = k_.builder.CreateLoad(k_.vmask, block.parent);
  // Back to the parent's lanes, less those that have left the loop. Without
  // an enclosing loop nothing has left, and the parent's mask is not empty.
  if (Block* loop = innermostLoop(blocks)) {
    back = k_.andNot(back, k_.builder.CreateLoad(k_.vmask, loop->lanes));
    k_.setMask(back);
    // All of the parent's lanes may have broken out inside the if, so an empty mask moves on to
    // the enclosing block's skip target.
    continueIfAny(back, blocks.back().skip);
  } else {
    k_.setMask(back);
  }
}

void ControlFlow::emitLoop(const Node& node, std::vector<Block>& blocks) {
  // Charged ahead of the header, so once per entry and not per iteration.
  charge(node.charge);
  Block block;
  block.loop = true;
  // Only what no iteration changes is known inside and after the loop.
  block.known = Registers::without(registers_.known(), node.block->bodyWrites);
  registers_.setKnown(block.known);
  block.parent = k_.slot(k_.vmask, "loop_parent");
  block.lanes = k_.slot(k_.vmask, "loop_broken");
  k_.builder.CreateStore(k_.mask(), block.parent);
  // Cleared here and not in the entry block, so an inner loop starts with no broken lanes each
  // time it is entered.
  k_.builder.CreateStore(llvm::ConstantInt::getFalse(k_.vmask), block.lanes);
  block.header = k_.newBlock("loop");
  block.join = k_.newBlock("endloop");
  block.skip = block.join;
  k_.builder.CreateBr(block.header);
  k_.builder.SetInsertPoint(block.header);
  blocks.push_back(block);
  emit(node.block->body, blocks);

  charge(node.block->chargeAtEnd);
  blocks.pop_back();
  k_.builder.CreateBr(block.join);
  k_.builder.SetInsertPoint(block.join);
  llvm::Value* entered = k_.builder.CreateLoad(k_.vmask, block.parent);
  // Entered 1111 with 0101 broken leaves 1010 for another pass; with 1111 broken the loop is done.
  llvm::Value* remaining = k_.andNot(entered, k_.builder.CreateLoad(k_.vmask, block.lanes));
  llvm::BasicBlock* again = k_.newBlock("loop_again");
  llvm::BasicBlock* done = k_.newBlock("loop_done");
  k_.builder.CreateCondBr(k_.any(remaining), again, done);
  k_.builder.SetInsertPoint(again);
  k_.setMask(remaining);
  // Without this check a loop that some lane never breaks out of would not end.
  checkBudget();
  k_.builder.CreateBr(block.header);
  k_.builder.SetInsertPoint(done);
  k_.setMask(entered);
  registers_.setKnown(block.known);
}

void ControlFlow::breakLoop(const Node& node, std::vector<Block>& blocks) {
  const Instruction& in = program_.code[node.pc];
  charge(node.charge);
  llvm::Value* condition = nonZeroLanes(in.src[0]);
  if (in.op == Opcode::BreakLogicalZ) condition = k_.builder.CreateNot(condition);
  if (llvm::isa<llvm::Constant>(condition) && llvm::cast<llvm::Constant>(condition)->isNullValue()) return;
  llvm::Value* current = k_.mask();
  // The AND keeps inactive lanes, whose condition may be non-zero too, from being marked as
  // broken.
  llvm::Value* leaving = k_.builder.CreateAnd(condition, current);
  Block* loop = innermostLoop(blocks);
  k_.builder.CreateStore(k_.builder.CreateOr(k_.builder.CreateLoad(k_.vmask, loop->lanes), leaving), loop->lanes);
  llvm::Value* staying = k_.andNot(current, leaving);
  k_.setMask(staying);
  // The innermost block may be an if inside the loop; its endif then takes the broken lanes out of
  // the mask it restores.
  continueIfAny(staying, blocks.back().skip);
}

void ControlFlow::endMain(uint32_t instructions) {
  charge(instructions);
  // Covers what was charged since the last back edge, and comes before the store so that a group
  // over budget writes no outputs here.
  checkBudget();
  registers_.storeOutputs();
  k_.builder.CreateRet(k_.builder.getInt32(0));
}

llvm::Value* ControlFlow::nonZeroLanes(const SrcOperand& src) {
  // Compared as integers, so the bits of -0.0 (0x80000000) count as non-zero.
  return k_.builder.CreateICmpNE(registers_.fetch(src, 0, SourceType::Int), k_.splat(0));
}

void ControlFlow::continueIfAny(llvm::Value* lanes, llvm::BasicBlock* otherwise) {
  llvm::BasicBlock* next = k_.newBlock("cont");
  k_.builder.CreateCondBr(k_.any(lanes), next, otherwise);
  k_.builder.SetInsertPoint(next);
}

void ControlFlow::charge(uint32_t instructions) {
  if (instructions == 0) return;
  // For 3 instructions and mask 1010 the counts grow by 3, 0, 3, 0.
  llvm::Value* added = k_.builder.CreateSelect(k_.mask(), k_.splat(instructions), k_.splat(0));
  k_.builder.CreateStore(k_.builder.CreateAdd(k_.builder.CreateLoad(k_.vi32, counts_), added), counts_);
}

void ControlFlow::checkBudget() {
  // Unsigned and strict: with a budget of 100, a count of 100 passes and 101 leaves. One lane over
  // ends the whole group; lanes that were never active stay at 0.
  llvm::Value* over =
      k_.builder.CreateICmpUGT(k_.builder.CreateLoad(k_.vi32, counts_), k_.builder.CreateVectorSplat(k_.lanes, budget_));
  llvm::BasicBlock* next = k_.newBlock("within_budget");
  k_.builder.CreateCondBr(k_.any(over), exceeded_, next);
  k_.builder.SetInsertPoint(next);
}

}  // namespace brook::il::jit
