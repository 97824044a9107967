// Liveness of register components over the structured form: an if may run
// either branch, a loop's body may run again or leave at any break, a call
// runs its function's body in place.
#include "runtime/il/opencl_c/lane_liveness.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "runtime/il/opcodes.h"

namespace brook::il::opencl_c {
namespace {

// One bit per register component: temps r0.x .. r(N-1).w, then o0.x .. o0.w.
class Components {
 public:
  explicit Components(size_t count = 0) : words_((count + 63) / 64, 0) {}
  void set(size_t k) { words_[k / 64] |= uint64_t{1} << (k % 64); }
  void clear(size_t k) { words_[k / 64] &= ~(uint64_t{1} << (k % 64)); }
  bool has(size_t k) const { return ((words_[k / 64] >> (k % 64)) & 1u) != 0; }
  Components& operator|=(const Components& other) {
    for (size_t w = 0; w < words_.size(); ++w) words_[w] |= other.words_[w];
    return *this;
  }
  bool operator==(const Components&) const = default;

 private:
  std::vector<uint64_t> words_;
};

// What the backward walk finds at a block, for the forward one.
struct BlockFacts {
  // Components that may be read before they are written again from where a
  // lane inactive in the block (loop body, then-branch) or in the
  // else-branch resumes.
  Components resume, resumeOtherwise;
  // A loop's last walk: what was live after it, and before it. A loop whose
  // live-out has not changed is not walked again, so nested loops cost their
  // sizes, not the product of their rounds.
  bool walked = false;
  Components walkedAfter, walkedBefore;
};

class Liveness {
 public:
  explicit Liveness(const Program& program) : program_(program), count_(4 * size_t{program.tempCount} + 4) {}

  void mark(StructuredProgram& structured) {
    Components end(count_);
    for (size_t c = 0; c < 4; ++c) end.set(component(RegFile::Output, 0, c));
    before(structured.main, end, Components(count_));
    mark(structured.main, Components(count_), true);
  }

 private:
  size_t component(RegFile file, uint16_t index, size_t c) const {
    return file == RegFile::Output ? 4 * size_t{program_.tempCount} + c : 4 * size_t{index} + c;
  }

  void use(Components& live, const SrcOperand& src, size_t c) const {
    if (src.file == RegFile::Temp) live.set(component(RegFile::Temp, src.index, src.swizzle[c]));
  }

  // Live components before `nodes`, given those live after them and at the
  // exit of the innermost loop around them.
  Components before(const Nodes& nodes, Components live, const Components& loopExit) {
    for (size_t k = nodes.size(); k-- > 0;) live = before(nodes[k], live, loopExit);
    return live;
  }

  Components before(const Node& node, Components live, const Components& loopExit) {
    const Instruction& in = program_.code[node.pc];
    switch (node.kind) {
      case NodeKind::Alu:
        written(in, live);
        for (size_t c = 0; c < 4; ++c) {
          if (!((in.dst.mask >> c) & 1u)) continue;
          for (size_t k = 0; k < opcodeInfo(in.op).srcCount; ++k) use(live, in.src[k], c);
        }
        return live;
      case NodeKind::Sample:
        written(in, live);
        use(live, in.src[0], 0);
        use(live, in.src[0], 1);
        return live;
      case NodeKind::If: return beforeIf(node, live, loopExit);
      case NodeKind::Loop: return beforeLoop(node, live);
      case NodeKind::Break:
        live |= loopExit;
        use(live, in.src[0], 0);
        return live;
      case NodeKind::Call: return before(node.block->body, live, loopExit);
    }
    return live;
  }

  void written(const Instruction& in, Components& live) const {
    for (size_t c = 0; c < 4; ++c) {
      if ((in.dst.mask >> c) & 1u) live.clear(component(in.dst.file, in.dst.index, c));
    }
  }

  Components beforeIf(const Node& node, const Components& live, const Components& loopExit) {
    const Block& block = *node.block;
    const Components otherwise = block.elsePc != kNoTarget ? before(block.otherwise, live, loopExit) : live;
    Components result = before(block.body, live, loopExit);
    // Lanes that skip the then-branch resume at the else (or the endif);
    // lanes that took it wait at the endif while the else runs.
    BlockFacts& facts = facts_[&node];
    facts.resume = otherwise;
    facts.resumeOtherwise = live;
    result |= otherwise;
    use(result, program_.code[node.pc].src[0], 0);
    return result;
  }

  Components beforeLoop(const Node& node, const Components& live) {
    BlockFacts& facts = facts_[&node];
    if (facts.walked && facts.walkedAfter == live) return facts.walkedBefore;
    // The body's start is live-in from the back edge too: iterate, from
    // the last walk's result when there is one (live sets only grow).
    Components head = facts.walked ? facts.walkedBefore : Components(count_);
    for (;;) {
      const Components next = before(node.block->body, head, live);
      if (next == head) break;
      head = next;
    }
    // (Elements of an unordered_map stay where they are as it grows.)
    facts.resume = live;
    facts.walked = true;
    facts.walkedAfter = live;
    facts.walkedBefore = head;
    return head;
  }

  // Forward: a write keeps inactive lanes' words when its component is live
  // where any lane inactive for it resumes.
  void mark(Nodes& nodes, const Components& resuming, bool topLevel) {
    for (Node& node : nodes) {
      switch (node.kind) {
        case NodeKind::Alu:
        case NodeKind::Sample: {
          const Instruction& in = program_.code[node.pc];
          node.keepInactiveLanes = 0;
          for (size_t c = 0; c < 4; ++c) {
            if (((in.dst.mask >> c) & 1u) && !topLevel && resuming.has(component(in.dst.file, in.dst.index, c))) {
              node.keepInactiveLanes = static_cast<uint8_t>(node.keepInactiveLanes | (1u << c));
            }
          }
          break;
        }
        case NodeKind::If:
        case NodeKind::Loop: {
          const BlockFacts& facts = facts_[&node];
          Components inside = resuming;
          inside |= facts.resume;
          mark(node.block->body, inside, false);
          if (node.kind == NodeKind::If && node.block->elsePc != kNoTarget) {
            Components otherwise = resuming;
            otherwise |= facts.resumeOtherwise;
            mark(node.block->otherwise, otherwise, false);
          }
          break;
        }
        case NodeKind::Break: break;
        case NodeKind::Call: mark(node.block->body, resuming, topLevel); break;
      }
    }
  }

  const Program& program_;
  const size_t count_;
  std::unordered_map<const Node*, BlockFacts> facts_;
};

}  // namespace

void markWritesThatKeepInactiveLanes(const Program& program, StructuredProgram& structured) {
  Liveness(program).mark(structured);
}

}  // namespace brook::il::opencl_c
