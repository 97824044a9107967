// Liveness of register components over the program with calls expanded in
// place, in the structured form the translator writes: an if may run either
// branch, a loop's body may run again or leave at any break.
#include "runtime/il/opencl/write_masks.h"

#include <cstddef>
#include <memory>

#include "runtime/il/opcodes.h"

namespace brook::il::opencl {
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

struct Node {
  enum class Kind { Write, If, Loop, Break };
  Node(Kind k, uint32_t at) : kind(k), pc(at) {}
  Kind kind;
  uint32_t pc;
  std::vector<Node> body, otherwise;  // if: then and else; loop: its body
  bool hasElse = false;
  // Filled in by the liveness walk: components that may be read before they
  // are written again from where a lane inactive in the block (loop body,
  // then-branch) or in the else-branch resumes.
  Components resume, resumeOtherwise;
  // A loop's last walk: what was live after it, and before it. A loop whose
  // live-out has not changed is not walked again, so nested loops cost their
  // sizes, not the product of their rounds.
  bool walked = false;
  Components walkedAfter, walkedBefore;
};

// The structured code of the region starting at `pc`, calls expanded; `pc`
// is left at the instruction that ends it.
std::vector<Node> region(const Program& program, uint32_t& pc) {
  std::vector<Node> nodes;
  for (;; ++pc) {
    const Instruction& in = program.code[pc];
    switch (in.op) {
      case Opcode::Mov:
      case Opcode::Add:
      case Opcode::Mul:
      case Opcode::Itof:
      case Opcode::Ftoi:
      case Opcode::Iadd:
      case Opcode::Imul:
      case Opcode::Inegate:
      case Opcode::Imax:
      case Opcode::Imin:
      case Opcode::Umax:
      case Opcode::Umin:
      case Opcode::Udiv:
      case Opcode::Ixor:
      case Opcode::And:
      case Opcode::Ior:
      case Opcode::Ishl:
      case Opcode::Ishr:
      case Opcode::Ushr:
      case Opcode::Ieq:
      case Opcode::Ine:
      case Opcode::Ige:
      case Opcode::Ilt:
      case Opcode::CmovLogical:
      case Opcode::SampleResource: nodes.push_back(Node(Node::Kind::Write, pc)); break;
      case Opcode::IfLogicalNz:
      case Opcode::IfLogicalZ: {
        Node node(Node::Kind::If, pc);
        ++pc;
        node.body = region(program, pc);
        if (program.code[pc].op == Opcode::Else) {
          node.hasElse = true;
          ++pc;
          node.otherwise = region(program, pc);
        }
        nodes.push_back(std::move(node));
        break;
      }
      case Opcode::WhileLoop: {
        Node node(Node::Kind::Loop, pc);
        ++pc;
        node.body = region(program, pc);
        nodes.push_back(std::move(node));
        break;
      }
      case Opcode::BreakLogicalZ:
      case Opcode::BreakLogicalNz: nodes.push_back(Node(Node::Kind::Break, pc)); break;
      case Opcode::Call: {
        uint32_t callee = in.target + 1;
        for (Node& node : region(program, callee)) nodes.push_back(std::move(node));
        break;
      }
      // Ends of the current block or region.
      case Opcode::Else:
      case Opcode::EndIf:
      case Opcode::EndLoop:
      case Opcode::Ret:
      case Opcode::EndMain:
      case Opcode::Func:
      case Opcode::End: return nodes;
    }
  }
}

class Liveness {
 public:
  explicit Liveness(const Program& program) : program_(program), count_(4 * size_t{program.tempCount} + 4) {}

  size_t component(RegFile file, uint16_t index, size_t c) const {
    return file == RegFile::Output ? 4 * size_t{program_.tempCount} + c : 4 * size_t{index} + c;
  }

  void use(Components& live, const SrcOperand& src, size_t c) const {
    if (src.file == RegFile::Temp) live.set(component(RegFile::Temp, src.index, src.swizzle[c]));
  }

  // Live components before `nodes`, given those live after them and at the
  // exit of the innermost loop around them.
  Components before(std::vector<Node>& nodes, Components live, const Components& loopExit) const {
    for (size_t k = nodes.size(); k-- > 0;) live = before(nodes[k], live, loopExit);
    return live;
  }

  Components before(Node& node, Components live, const Components& loopExit) const {
    const Instruction& in = program_.code[node.pc];
    switch (node.kind) {
      case Node::Kind::Write: {
        const OpcodeInfo& info = opcodeInfo(in.op);
        for (size_t c = 0; c < 4; ++c) {
          if ((in.dst.mask >> c) & 1u) live.clear(component(in.dst.file, in.dst.index, c));
        }
        if (in.op == Opcode::SampleResource) {
          use(live, in.src[0], 0);
          use(live, in.src[0], 1);
          return live;
        }
        for (size_t c = 0; c < 4; ++c) {
          if (!((in.dst.mask >> c) & 1u)) continue;
          for (size_t k = 0; k < info.srcCount; ++k) use(live, in.src[k], c);
        }
        return live;
      }
      case Node::Kind::If: {
        const Components otherwise = node.hasElse ? before(node.otherwise, live, loopExit) : live;
        Components result = before(node.body, live, loopExit);
        // Lanes that skip the then-branch resume at the else (or the endif);
        // lanes that took it wait at the endif while the else runs.
        node.resume = otherwise;
        node.resumeOtherwise = live;
        result |= otherwise;
        use(result, in.src[0], 0);
        return result;
      }
      case Node::Kind::Loop: {
        if (node.walked && node.walkedAfter == live) return node.walkedBefore;
        // The body's start is live-in from the back edge too: iterate, from
        // the last walk's result when there is one (live sets only grow).
        Components head = node.walked ? node.walkedBefore : Components(count_);
        for (;;) {
          const Components next = before(node.body, head, live);
          if (next == head) break;
          head = next;
        }
        node.resume = live;
        node.walked = true;
        node.walkedAfter = live;
        node.walkedBefore = head;
        return head;
      }
      case Node::Kind::Break:
        live |= loopExit;
        use(live, in.src[0], 0);
        return live;
    }
    return live;
  }

  const Program& program_;
  const size_t count_;
};

// Forward, in the translator's order: a write keeps inactive lanes' words
// when its component is live where any lane inactive for it resumes.
void collect(const std::vector<Node>& nodes, const Liveness& liveness, const Components& resuming,
             bool topLevel, std::vector<uint8_t>& keep) {
  for (const Node& node : nodes) {
    const Instruction& in = liveness.program_.code[node.pc];
    switch (node.kind) {
      case Node::Kind::Write: {
        uint8_t bits = 0;
        for (size_t c = 0; c < 4; ++c) {
          if (((in.dst.mask >> c) & 1u) && !topLevel &&
              resuming.has(liveness.component(in.dst.file, in.dst.index, c))) {
            bits |= uint8_t(1u << c);
          }
        }
        keep.push_back(bits);
        break;
      }
      case Node::Kind::If:
      case Node::Kind::Loop: {
        Components inside = resuming;
        inside |= node.resume;
        collect(node.body, liveness, inside, false, keep);
        if (node.kind == Node::Kind::If && node.hasElse) {
          Components otherwise = resuming;
          otherwise |= node.resumeOtherwise;
          collect(node.otherwise, liveness, otherwise, false, keep);
        }
        break;
      }
      case Node::Kind::Break: break;
    }
  }
}

}  // namespace

std::vector<uint8_t> writesThatKeepInactiveLanes(const Program& program) {
  uint32_t pc = 0;
  std::vector<Node> nodes = region(program, pc);
  const Liveness liveness(program);
  Components end(liveness.count_);
  for (size_t c = 0; c < 4; ++c) end.set(liveness.component(RegFile::Output, 0, c));
  liveness.before(nodes, end, Components(liveness.count_));
  std::vector<uint8_t> keep;
  collect(nodes, liveness, Components(liveness.count_), true, keep);
  return keep;
}

}  // namespace brook::il::opencl
