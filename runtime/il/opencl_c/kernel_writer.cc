/*
 * Turns a structured program into OpenCL C with one recursive walk that appends lines to a single
 * buffer. The walk fixes the order of the hooks around each block, and the derived writer decides
 * what they write. ALU and sample statements are composed here from operand text, with the derived
 * writer supplying the word type, the widening of uniform values and the form of a store. Depth
 * must return to its old value after each block, since it sets the indentation of what follows.
 */
#include "runtime/il/opencl_c/kernel_writer.h"

#include "runtime/il/opcodes.h"
#include "runtime/il/opencl_c/kernel_text.h"

namespace brook::il::opencl_c {

// Only a reference to the program is kept, so the program must outlive the writer.
KernelWriter::KernelWriter(const Program& program) : program_(program), lines_(instructionLines(program)) {}

std::string KernelWriter::code(const StructuredProgram& structured) {
  walk(structured.main);
  charge(structured.chargeAtEndMain);
  // Catches a budget passed since the last loop check. Its return comes before the frame's closing
  // text, so such a work-item stores no result.
  checkBudget();
  // The buffer is moved out, so a writer serves for one call.
  return std::move(out_);
}

void KernelWriter::walk(const Nodes& nodes) {
  for (const Node& node : nodes) {
    switch (node.kind) {
      case NodeKind::Alu:
        line("// " + lines_[node.pc]);
        alu(node);
        break;
      case NodeKind::Sample:
        line("// " + lines_[node.pc]);
        sample(node);
        break;
      case NodeKind::If:
        openIf(node);
        walk(node.block->body);
        // Without an else, closeIf follows the then-branch directly, and its count falls inside
        // that branch.
        if (node.block->elsePc != kNoTarget) {
          openElse(node);
          walk(node.block->otherwise);
        }
        closeIf(node);
        break;
      case NodeKind::Loop:
        openLoop(node);
        walk(node.block->body);
        closeLoop(node);
        break;
      case NodeKind::Break: breakLoop(node); break;
      case NodeKind::Call:
        // The function's body is written out again at each call. Its registers are the kernel's
        // own variables, so what it writes stays visible after the brace.
        open("{", node.pc);
        enterCall();
        walk(node.block->body);
        leaveCall();
        close();
        break;
    }
  }
}

void KernelWriter::line(const std::string& text) {
  out_.append(2 * depth_ + 2, ' ');
  out_ += text;
  out_ += '\n';
}

std::string KernelWriter::source(const SrcOperand& src, size_t component, SourceType type) const {
  const uint8_t c = src.swizzle[component];
  // The swizzle and the negate bits are both indexed by the destination component, not by the
  // component that is read.
  const bool negated = ((src.negate >> component) & 1u) != 0;
  std::string value;
  switch (src.file) {
    case RegFile::Temp: value = "r" + std::to_string(src.index) + kComponentNames[c]; break;
    case RegFile::Literal: {
      // Literals are known here, negation included.
      uint32_t word = program_.literalValues[src.index][c];
      // Int negation turns 1 into 0xFFFFFFFF and leaves 0 alone; float negation flips the sign
      // bit, so 0x3F800000 becomes 0xBF800000 and 0 becomes 0x80000000.
      if (negated) word = type == SourceType::Int ? 0u - word : word ^ 0x80000000u;
      return uniform(hexWord(word));
    }
    // Only x and y of the input carry a position; z and w read as zero.
    case RegFile::Input: value = c < 2 ? std::string("v0") + kComponentNames[c] : uniform("0u"); break;
    case RegFile::Constant:
      // Each constant takes four words: component y of constant 2 is at the offset plus 9.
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

// Every written component is computed into t0 .. t3 before any is stored,
// so a destination may also be a source.
void KernelWriter::alu(const Node& node) {
  const Instruction& in = instruction(node);
  const OpcodeInfo& info = opcodeInfo(in.op);
  std::string compute, stores;
  for (size_t c = 0; c < 4; ++c) {
    if (!((in.dst.mask >> c) & 1u)) continue;
    std::string s[3];
    // The opcode's source type decides whether a negated operand is negated as an integer or as a
    // float.
    for (size_t k = 0; k < info.srcCount; ++k) s[k] = source(in.src[k], c, info.sourceType);
    const std::string t = "t" + std::to_string(c);
    compute += "const " + std::string(word()) + " " + t + " = " + aluExpression(in.op, s[0], s[1], s[2]) + "; ";
    stores += store(destination(in.dst, c), t, (node.keepInactiveLanes >> c) & 1u) + " ";
  }
  // Drops the last separator. This needs at least one bit in the write mask, as the string would
  // otherwise be empty.
  stores.pop_back();
  line("{ " + compute + stores + " }");
}

void KernelWriter::sample(const Node& node) {
  const Instruction& in = instruction(node);
  // The search has no end test: the program must declare a resource with the instruction's id.
  size_t slot = 0;
  while (program_.resources[slot].id != in.id) ++slot;
  const std::string k = std::to_string(slot);
  const std::string texel = "il_sample(res" + k + ", w" + k + ", h" + k + ", p" + k + ", " +
                            source(in.src[0], 0, SourceType::Float) + ", " + source(in.src[0], 1, SourceType::Float) +
                            sampleLanes() + ")";
  std::string stores;
  for (size_t c = 0; c < 4; ++c) {
    if (!((in.dst.mask >> c) & 1u)) continue;
    // A texel gives one word, for x; the other written components become zero. As t0 is computed
    // before the stores, the destination may also hold the coordinates: a sample into r0.xy from
    // r0.xy reads both before r0x changes.
    stores += " " + store(destination(in.dst, c), c == 0 ? "t0" : std::string(zero()),
                          (node.keepInactiveLanes >> c) & 1u);
  }
  line("{ const " + std::string(word()) + " t0 = " + texel + ";" + stores + " }");
}

}  // namespace brook::il::opencl_c
