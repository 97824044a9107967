// The kernel is straight OpenCL C (the frame around it is kernel_frame.h):
//  - every temp component is a private value (r12y), o0 is o0x .. o0w;
//  - each ALU instruction computes its written components into t0 .. t3
//    before storing any, so a destination may also be a source;
//  - structured control flow becomes if/else, for (;;) with break, and
//    calls are expanded in place (the validator rules out recursion);
//  - opcode meanings are the helper functions of the form's prelude.
//
// Lane groups run the executor's masks: each block has an M of the lanes
// active in it; a store under a mask keeps the other lanes' words; a break
// takes its lanes out of every mask from the loop's down to the current one,
// and the loop ends when its own mask is empty. Blocks whose mask is empty
// are skipped, and so are loops entered with no lane active. At the top
// level of the program every lane of m0 is active, and lanes outside m0 are
// never stored, so stores there need no mask.
//
// Budget: the executor charges an instruction to every element active for
// it. One element's path through the structured code is exactly the
// instructions it is active for, with two details of the executor's masks:
// an element that took the then-branch is charged for the `else` but not the
// `endif`, one that took the else-branch for the `endif`; and an element
// that breaks out of a loop is not charged for the rest of the body nor the
// `endloop`. Instruction counts are added at each control point (when lanes
// are counted, to the lanes of the block's mask) and compared with the budget
// at every loop back edge and at the end, so the kernel reports exhaustion
// exactly when the executor does. A group's own count adds every control
// point the group passes, so it is at least any of its lanes' counts.
#include "runtime/il/opencl/translator.h"

#include <bit>
#include <cstdio>
#include <limits>
#include <map>
#include <string_view>
#include <vector>

#include "runtime/il/opcodes.h"
#include "runtime/il/opencl/kernel_frame.h"
#include "runtime/il/opencl/kernel_text.h"
#include "runtime/il/opencl/prelude.h"
#include "runtime/il/opencl/write_masks.h"

namespace brook::il::opencl {
namespace {

class KernelWriter {
 public:
  KernelWriter(const Program& program, uint32_t defaultNaN, KernelForm form, KernelInputs inputs)
      : program_(program),
        defaultNaN_(defaultNaN),
        form_(form),
        inputs_(inputs),
        lanes_(runsLaneGroups(form)),
        groupCount_(form == KernelForm::LaneGroup),
        lines_(instructionLines(program)),
        keeps_(lanes_ ? writesThatKeepInactiveLanes(program) : std::vector<uint8_t>()) {}

  std::string write();

 private:
  void emitRegion(uint32_t pc);
  void emitAlu(const Instruction& in);
  void emitSample(const Instruction& in);
  void emitIf(const Instruction& in, uint32_t pc);
  void emitElse(uint32_t pc);
  void emitEndIf(uint32_t pc);
  void emitWhileLoop(uint32_t pc);
  void emitBreak(const Instruction& in, uint32_t pc);
  void emitEndLoop(uint32_t pc);
  std::string source(const SrcOperand& src, size_t component, SourceType type) const;
  std::string destination(const DstOperand& dst, size_t component) const;
  std::string condition(const Instruction& in, bool whenZero) const {
    return "(" + source(in.src[0], 0, SourceType::Int) + (whenZero ? " == 0u)" : " != 0u)");
  }
  // A store of an instruction's component; `keep`: lanes outside the current
  // mask keep their words (write_masks.h).
  std::string store(const std::string& target, const std::string& value, bool keep) const {
    if (!lanes_ || masks_.size() == 1 || !keep) return target + " = " + value + ";";
    return target + " = select(" + target + ", " + value + ", " + masks_.back() + ");";
  }
  uint8_t nextWriteKeeps() { return lanes_ ? keeps_[writeCount_++] : 0; }
  std::string newMask() { return "m" + std::to_string(++maskCount_); }

  // Adds the instructions since the last control point, and this one, to
  // the count of the elements active here.
  void charge(uint32_t extra = 1) {
    const uint64_t n = pending_ + extra;
    pending_ = 0;
    if (n == 0) return;
    if (lanes_ && !groupCount_) {
      line("n += as_uint16(" + masks_.back() + ") & " + std::to_string(n) + "u;");
    } else {
      line("n += " + std::to_string(n) + "u;");
    }
  }
  void checkBudget() {
    const auto stop = [](uint32_t word) { return "{ atomic_or(status, " + std::to_string(word) + "u); return; }"; };
    if (lanes_ && !groupCount_) {
      line("if (il_any(n > limit) && il_fold_budget(&n, &spent, &limit, budget)) " + stop(kBudgetExhausted));
    } else {
      line("if (n > budget) " + stop(groupCount_ ? kBudgetUnsure : kBudgetExhausted));
    }
  }
  void line(const std::string& text) {
    out_.append(2 * depth_ + 2, ' ');
    out_ += text;
    out_ += '\n';
  }
  void labelled(const std::string& text, uint32_t pc) { line(text + "  // " + lines_[pc]); }
  void open(const std::string& text, uint32_t pc) {
    labelled(text, pc);
    ++depth_;
  }
  void close() {
    --depth_;
    line("}");
  }

  const Program& program_;
  const uint32_t defaultNaN_;
  const KernelForm form_;
  const KernelInputs inputs_;
  const bool lanes_;
  const bool groupCount_;  // one count for the group, not one per lane
  std::vector<std::string> lines_;
  const std::vector<uint8_t> keeps_;  // per write, in the order they are met
  size_t writeCount_ = 0;
  std::string out_;
  uint32_t depth_ = 0;
  uint64_t pending_ = 0;

  // Lane groups: the mask of each open block, outermost (m0) first; for
  // each open if, its condition and the mask it was entered under; for each
  // open loop of the current function, the index of its mask.
  std::vector<std::string> masks_{"m0"};
  struct OpenIf {
    std::string condition, parent;
  };
  std::vector<OpenIf> ifs_;
  std::vector<size_t> loops_;
  uint32_t maskCount_ = 0;
};

std::string KernelWriter::source(const SrcOperand& src, size_t component, SourceType type) const {
  const uint8_t c = src.swizzle[component];
  const bool negated = ((src.negate >> component) & 1u) != 0;
  // Uniform values are one word; lane groups widen them to every lane.
  const auto uniform = [&](const std::string& word) { return lanes_ ? "((V)" + word + ")" : word; };
  std::string value;
  switch (src.file) {
    case RegFile::Temp: value = "r" + std::to_string(src.index) + kComponentNames[c]; break;
    case RegFile::Literal: {
      // Literals are known here, negation included.
      uint32_t word = program_.literalValues[src.index][c];
      if (negated) word = type == SourceType::Int ? 0u - word : word ^ 0x80000000u;
      return uniform(hexWord(word));
    }
    case RegFile::Input: value = c < 2 ? std::string("v0") + kComponentNames[c] : uniform("0u"); break;
    case RegFile::Constant:
      value = uniform("P[" + std::to_string(constantsOffset(program_) + 4 * uint32_t{src.index} + c) + "]");
      break;
    case RegFile::Output: value = uniform("0u"); break;  // refused by the validator
  }
  if (!negated) return value;
  switch (type) {
    case SourceType::Int: return "(0u - " + value + ")";
    case SourceType::Float: return "(" + value + " ^ 0x80000000u)";
  }
  return value;
}

std::string KernelWriter::destination(const DstOperand& dst, size_t component) const {
  switch (dst.file) {
    case RegFile::Temp: return "r" + std::to_string(dst.index) + kComponentNames[component];
    case RegFile::Output: return std::string("o0") + kComponentNames[component];
    case RegFile::Literal:
    case RegFile::Input:
    case RegFile::Constant: break;  // refused by the validator
  }
  return {};
}

void KernelWriter::emitAlu(const Instruction& in) {
  const OpcodeInfo& info = opcodeInfo(in.op);
  const std::string word = lanes_ ? "V" : "uint";
  const uint8_t keeps = nextWriteKeeps();
  std::string compute, stores;
  for (size_t c = 0; c < 4; ++c) {
    if (!((in.dst.mask >> c) & 1u)) continue;
    std::string s[3];
    for (size_t k = 0; k < info.srcCount; ++k) s[k] = source(in.src[k], c, info.sourceType);
    const std::string t = "t" + std::to_string(c);
    compute += "const " + word + " " + t + " = " + aluExpression(in.op, s[0], s[1], s[2]) + "; ";
    stores += store(destination(in.dst, c), t, (keeps >> c) & 1u) + " ";
  }
  stores.pop_back();
  line("{ " + compute + stores + " }");
}

void KernelWriter::emitSample(const Instruction& in) {
  size_t slot = 0;
  while (program_.resources[slot].id != in.id) ++slot;
  const std::string k = std::to_string(slot);
  // Lane groups tell sampling which lanes are active: only their texels
  // decide whether one load serves the group.
  const std::string texel = "il_sample(res" + k + ", w" + k + ", h" + k + ", p" + k + ", " +
                            source(in.src[0], 0, SourceType::Float) + ", " + source(in.src[0], 1, SourceType::Float) +
                            (lanes_ ? ", " + masks_.back() : std::string()) + ")";
  const uint8_t keeps = nextWriteKeeps();
  std::string stores;
  for (size_t c = 0; c < 4; ++c) {
    if (!((in.dst.mask >> c) & 1u)) continue;
    stores += " " + store(destination(in.dst, c), c == 0 ? "t0" : (lanes_ ? "(V)0u" : "0u"), (keeps >> c) & 1u);
  }
  line(std::string("{ const ") + (lanes_ ? "V" : "uint") + " t0 = " + texel + ";" + stores + " }");
}

void KernelWriter::emitIf(const Instruction& in, uint32_t pc) {
  const bool whenZero = in.op == Opcode::IfLogicalZ;
  charge();
  if (!lanes_) return open(std::string("if (") + (whenZero ? "!" : "") + condition(in, false) + ") {", pc);
  const std::string parent = masks_.back(), mask = newMask(), taken = "c" + mask.substr(1);
  labelled("const M " + taken + " = " + condition(in, whenZero) + ";", pc);
  line("M " + mask + " = " + parent + " & " + taken + ";");
  line("if (il_any(" + mask + ")) {");
  ++depth_;
  ifs_.push_back({taken, parent});
  masks_.push_back(mask);
}

void KernelWriter::emitElse(uint32_t pc) {
  charge();
  --depth_;
  if (!lanes_) {
    labelled("} else {", pc);
    ++depth_;
    return;
  }
  labelled("}", pc);
  // The parent's lanes that did not take the then-branch; lanes that broke
  // out of a loop there had taken it.
  line(masks_.back() + " = " + ifs_.back().parent + " & ~" + ifs_.back().condition + ";");
  line("if (il_any(" + masks_.back() + ")) {");
  ++depth_;
}

void KernelWriter::emitEndIf(uint32_t pc) {
  charge();
  --depth_;
  labelled("}", pc);
  if (!lanes_) return;
  masks_.pop_back();
  ifs_.pop_back();
}

void KernelWriter::emitWhileLoop(uint32_t pc) {
  charge();
  if (!lanes_) return open("for (;;) {", pc);
  const std::string mask = newMask();
  labelled("M " + mask + " = " + masks_.back() + ";", pc);
  // After a break the rest of an if-block may run with no lane active; a
  // loop there must not start, as the executor skips it.
  line("if (il_any(" + mask + ")) for (;;) {");
  ++depth_;
  loops_.push_back(masks_.size());
  masks_.push_back(mask);
}

void KernelWriter::emitBreak(const Instruction& in, uint32_t pc) {
  const bool whenZero = in.op == Opcode::BreakLogicalZ;
  charge();
  if (!lanes_) return labelled(std::string("if (") + (whenZero ? "!" : "") + condition(in, false) + ") break;", pc);
  std::string leave = "const M b = " + masks_.back() + " & " + condition(in, whenZero) + ";";
  for (size_t k = loops_.back(); k < masks_.size(); ++k) leave += " " + masks_[k] + " &= ~b;";
  labelled("{ " + leave + " }", pc);
  line("if (!il_any(" + masks_[loops_.back()] + ")) break;");
}

void KernelWriter::emitEndLoop(uint32_t pc) {
  charge();
  checkBudget();
  --depth_;
  labelled("}", pc);
  if (!lanes_) return;
  // Every lane that entered the loop goes on after it.
  masks_.pop_back();
  loops_.pop_back();
}

void KernelWriter::emitRegion(uint32_t pc) {
  for (;; ++pc) {
    const Instruction& in = program_.code[pc];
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
        ++pending_;
        line("// " + lines_[pc]);
        emitAlu(in);
        break;
      case Opcode::SampleResource:
        ++pending_;
        line("// " + lines_[pc]);
        emitSample(in);
        break;
      case Opcode::IfLogicalNz:
      case Opcode::IfLogicalZ: emitIf(in, pc); break;
      case Opcode::Else: emitElse(pc); break;
      case Opcode::EndIf: emitEndIf(pc); break;
      case Opcode::WhileLoop: emitWhileLoop(pc); break;
      case Opcode::BreakLogicalZ:
      case Opcode::BreakLogicalNz: emitBreak(in, pc); break;
      case Opcode::EndLoop: emitEndLoop(pc); break;
      case Opcode::Call: {
        ++pending_;
        open("{", pc);
        // A function's breaks leave its own loops only.
        std::vector<size_t> callerLoops;
        callerLoops.swap(loops_);
        emitRegion(in.target + 1);
        loops_.swap(callerLoops);
        close();
        break;
      }
      case Opcode::Ret:
        ++pending_;
        return;
      case Opcode::EndMain:
        charge();
        checkBudget();
        return;
      // Never reached: regions end at their ret or endmain.
      case Opcode::Func:
      case Opcode::End: return;
    }
  }
}

std::string KernelWriter::write() {
  std::string text = "#define IL_DEFAULT_NAN " + hexWord(defaultNaN_) + "\n";
  text += lanes_ ? lanePrelude() : elementPrelude();
  text += "\n";
  text += kernelOpening(program_, form_, inputs_);
  emitRegion(0);
  text += out_;
  text += kernelClosing(form_, inputs_);
  return text;
}

}  // namespace

uint32_t hostDefaultNaN() {
  volatile float infinity = std::numeric_limits<float>::infinity();
  return std::bit_cast<uint32_t>(infinity - infinity);
}

Result<std::string> translate(const Program& program, uint32_t defaultNaN, KernelForm form, KernelInputs inputs) {
  std::map<uint32_t, uint32_t> memo;
  if (expandedSize(program, 0, memo) > kMaxExpandedInstructions) {
    return errorOf("its calls expand to more than " + std::to_string(kMaxExpandedInstructions) + " instructions");
  }
  return KernelWriter(program, defaultNaN, form, inputs).write();
}

}  // namespace brook::il::opencl
