/*
 * Builds the tree in one recursive walk over the instructions, descending into a function's body
 * at each call to it. region() collects nodes and leaves blocks and calls to ifBlock(), loop() and
 * call(), which use region() again for their bodies. Two counters run through the whole walk:
 * size_ bounds the expansion and pending_ holds the instructions not yet charged. The walk does no
 * matching of its own, so the program must have passed validation.
 */
#include "runtime/il/structure.h"

#include <string>
#include <utility>

#include "runtime/il/opcodes.h"

namespace brook::il {
namespace {

// Serves one build(): the counters and tooLarge_ are not reset.
class Builder {
 public:
  Builder(const Program& program, uint32_t maxExpanded) : program_(program), maxExpanded_(maxExpanded) {}

  Result<StructuredProgram> build() {
    StructuredProgram structured;
    uint32_t pc = 0;
    TempComponents written;
    structured.main = region(pc, written);
    // Must come before pc is used: after the limit is hit the tree is partial and pc need not be
    // at endmain.
    if (tooLarge_) {
      return errorOf("calls expand the program beyond " + std::to_string(maxExpanded_) + " instructions");
    }
    structured.endMainPc = pc;
    structured.chargeAtEndMain = takePending();
    structured.expandedSize = static_cast<uint32_t>(size_);
    return structured;
  }

 private:
  // The nodes from `pc` to the instruction that ends the block or region
  // (else, endif, endloop, ret, endmain), where `pc` is left; adds the temp
  // components they write to `written`.
  Nodes region(uint32_t& pc, TempComponents& written) {
    Nodes nodes;
    for (;; ++pc) {
      // Closing instructions count too, and a function's body counts again at each call. With a
      // limit of 10, the 11th instruction visited stops the walk.
      if (++size_ > maxExpanded_) {
        tooLarge_ = true;
        return nodes;
      }
      // Counted before the switch, so a control instruction is part of its own charge: two ALU
      // instructions and then an if_* charge 3 at the if_*.
      ++pending_;
      const Instruction& in = program_.code[pc];
      switch (opcodeInfo(in.op).kind) {
        case OpKind::Alu: nodes.push_back(write(NodeKind::Alu, in, pc, written)); break;
        case OpKind::Sample: nodes.push_back(write(NodeKind::Sample, in, pc, written)); break;
        case OpKind::If: nodes.push_back(ifBlock(pc, written)); break;
        case OpKind::Loop: nodes.push_back(loop(pc, written)); break;
        case OpKind::Break: nodes.push_back(Node{NodeKind::Break, pc, takePending(), 0, nullptr}); break;
        case OpKind::Call: nodes.push_back(call(in, pc, written)); break;
        // pc stays on the closing instruction, where ifBlock() looks for an else; the enclosing
        // region's ++pc later steps over an endif or endloop.
        case OpKind::Else:
        case OpKind::EndIf:
        case OpKind::EndLoop:
        case OpKind::Ret:
        case OpKind::EndMain: return nodes;
        // Never reached: regions end at their ret or endmain.
        case OpKind::Func:
        case OpKind::End: return nodes;
      }
      if (tooLarge_) return nodes;
    }
  }

  static Node write(NodeKind kind, const Instruction& in, uint32_t pc, TempComponents& written) {
    if (in.dst.file == RegFile::Temp) {
      for (uint32_t c = 0; c < 4; ++c) {
        // Component 1 of temp 2 is bit 4 * 2 + 1 = 9.
        if ((in.dst.mask >> c) & 1u) written.set(4 * uint32_t{in.dst.index} + c);
      }
    }
    return Node{kind, pc, 0, 0, nullptr};
  }

  // With if_* at 5, else at 8, endif at 10 and only ALU instructions between, elsePc is 8,
  // chargeAtElse is 3 (6, 7, 8), endPc is 10 and chargeAtEnd is 2 (9, 10).
  Node ifBlock(uint32_t& pc, TempComponents& written) {
    Node node{NodeKind::If, pc, takePending(), 0, std::make_unique<Block>()};
    Block& block = *node.block;
    ++pc;
    block.body = region(pc, block.bodyWrites);
    // tooLarge_ is tested first because a stopped region() leaves pc at an arbitrary instruction.
    if (!tooLarge_ && program_.code[pc].op == Opcode::Else) {
      block.elsePc = pc;
      block.chargeAtElse = takePending();
      ++pc;
      block.otherwise = region(pc, block.otherwiseWrites);
    }
    block.endPc = pc;
    block.chargeAtEnd = takePending();
    written |= block.bodyWrites;
    written |= block.otherwiseWrites;
    return node;
  }

  Node loop(uint32_t& pc, TempComponents& written) {
    Node node{NodeKind::Loop, pc, takePending(), 0, std::make_unique<Block>()};
    Block& block = *node.block;
    ++pc;
    block.body = region(pc, block.bodyWrites);
    block.endPc = pc;
    block.chargeAtEnd = takePending();
    written |= block.bodyWrites;
    return node;
  }

  // The call's mask is the function's, so nothing is charged at the call
  // or its ret: their counts run on into what follows.
  Node call(const Instruction& in, uint32_t pc, TempComponents& written) {
    Node node{NodeKind::Call, pc, 0, 0, std::make_unique<Block>()};
    Block& block = *node.block;
    // target is the func instruction, so the body starts one later and func itself is not counted.
    // pc is a copy here: the caller goes on after the call, not after the ret.
    uint32_t callee = in.target + 1;
    block.body = region(callee, block.bodyWrites);
    block.endPc = callee;
    written |= block.bodyWrites;
    return node;
  }

  uint32_t takePending() { return std::exchange(pending_, 0); }

  const Program& program_;
  const uint32_t maxExpanded_;
  // 64 bits, so the increment past the largest possible limit cannot wrap to 0.
  uint64_t size_ = 0;
  uint32_t pending_ = 0;  // instructions since the last control point that charges
  bool tooLarge_ = false;
};

}  // namespace

Result<StructuredProgram> structure(const Program& program, uint32_t maxExpanded) {
  return Builder(program, maxExpanded).build();
}

}  // namespace brook::il
