// The kernel is straight OpenCL C, one work-item per element:
//  - every temp component is a private `uint` (r12y), o0 is o0x .. o0w, and
//    all of them start at 0 as the executor's do; v0 is computed from the
//    work-item's buffer position;
//  - each ALU instruction computes its written components into t0 .. t3
//    before storing any, so a destination may also be a source;
//  - structured control flow becomes if/else, for (;;) with break, and
//    calls are expanded in place (the validator rules out recursion);
//  - opcode meanings are the helper functions of the prelude, each the
//    OpenCL C twin of its lane function in lane_ops.h or sampler.h.
//
// Budget: the executor charges an instruction to every element active for
// it. One element's path through the structured code is exactly the
// instructions it is active for, with two details of the executor's masks:
// an element that took the then-branch is charged for the `else` but not the
// `endif`, one that took the else-branch for the `endif`; and an element
// that breaks out of a loop is not charged for the rest of the body nor the
// `endloop`. Instruction counts are added at each control point and compared
// with the budget at every loop back edge and at the end, so the kernel
// reports exhaustion exactly when the executor does.
#include "runtime/il/opencl/translator.h"

#include <bit>
#include <cstdio>
#include <limits>
#include <map>
#include <string_view>

#include "runtime/il/opcodes.h"
#include "runtime/il/opencl/kernel_text.h"

namespace brook::il::opencl {
namespace {

// Helpers the generated code calls. Integer arithmetic is unsigned so that
// it wraps; everything an OpenCL C compiler might leave undefined (division
// by zero, out-of-range conversions) is guarded here.
constexpr std::string_view kPrelude = R"(#pragma OPENCL FP_CONTRACT OFF

static inline int il_is_nan(uint a) { return (a & 0x7FFFFFFFu) > 0x7F800000u; }
/* A NaN result is the first NaN operand made quiet, else the host's NaN for an
   invalid operation, as the host's own float instructions give. */
static inline uint il_host_nan(uint a, uint b, uint r) {
  if (il_is_nan(a)) return a | 0x00400000u;
  if (il_is_nan(b)) return b | 0x00400000u;
  return il_is_nan(r) ? IL_DEFAULT_NAN : r;
}
static inline uint il_add(uint a, uint b) { return il_host_nan(a, b, as_uint(as_float(a) + as_float(b))); }
static inline uint il_mul(uint a, uint b) { return il_host_nan(a, b, as_uint(as_float(a) * as_float(b))); }
static inline uint il_itof(uint a) { return as_uint(convert_float_rte(as_int(a))); }
static inline uint il_ftoi(uint a) {
  const float f = as_float(a);
  if (il_is_nan(a)) return 0u;
  if (f >= 2147483648.0f) return 0x7FFFFFFFu;
  if (f < -2147483648.0f) return 0x80000000u;
  return (uint)(int)f;
}
static inline uint il_imax(uint a, uint b) { return as_int(a) >= as_int(b) ? a : b; }
static inline uint il_imin(uint a, uint b) { return as_int(a) <= as_int(b) ? a : b; }
static inline uint il_umax(uint a, uint b) { return a >= b ? a : b; }
static inline uint il_umin(uint a, uint b) { return a <= b ? a : b; }
/* prevent divide-by-zero: a zero divisor gives all ones */
static inline uint il_udiv(uint a, uint b) { return b == 0u ? 0xFFFFFFFFu : a / (b == 0u ? 1u : b); }
static inline uint il_ishl(uint a, uint b) { return a << (b & 31u); }
static inline uint il_ishr(uint a, uint b) { return as_uint(as_int(a) >> (b & 31u)); }
static inline uint il_ushr(uint a, uint b) { return a >> (b & 31u); }
static inline uint il_bool(int c) { return c ? 0xFFFFFFFFu : 0u; }
static inline uint il_ige(uint a, uint b) { return il_bool(as_int(a) >= as_int(b)); }
static inline uint il_ilt(uint a, uint b) { return il_bool(as_int(a) < as_int(b)); }
static inline uint il_cmov(uint c, uint a, uint b) { return c != 0u ? a : b; }
/* Point sampling: floor(coord) clamped to [0, size-1], NaN reads index 0. */
static inline uint il_texel_index(uint coord_bits, uint size) {
  const float coord = as_float(coord_bits);
  if (!(coord >= 1.0f)) return 0u;
  if (coord >= convert_float_rte(size)) return size - 1u;
  return min((uint)coord, size - 1u);
}
static inline uint il_sample(__global const uint* restrict data, uint width, uint height, uint pitch,
                             uint u, uint v) {
  return data[(ulong)il_texel_index(v, height) * pitch + il_texel_index(u, width)];
}
)";

class KernelWriter {
 public:
  KernelWriter(const Program& program, uint32_t defaultNaN, KernelInputs inputs)
      : program_(program), defaultNaN_(defaultNaN), inputs_(inputs), lines_(instructionLines(program)) {}

  std::string write();

 private:
  void emitRegion(uint32_t pc);
  void emitAlu(const Instruction& in);
  void emitSample(const Instruction& in);
  std::string source(const SrcOperand& src, size_t component, SourceType type) const;
  std::string destination(const DstOperand& dst, size_t component) const;
  std::string condition(const Instruction& in) const { return "(" + source(in.src[0], 0, SourceType::Int) + " != 0u)"; }

  // Adds the instructions since the last control point, and this one, to
  // the element's count.
  void charge(uint32_t extra = 1) {
    const uint64_t n = pending_ + extra;
    pending_ = 0;
    if (n != 0) line("n += " + std::to_string(n) + "u;");
  }
  void checkBudget() { line("if (n > budget) { atomic_or(status, " + std::to_string(kBudgetExhausted) + "u); return; }"); }
  void line(const std::string& text) {
    out_.append(2 * depth_ + 2, ' ');
    out_ += text;
    out_ += '\n';
  }
  void labelled(const std::string& text, uint32_t pc) { line(text + "  // " + lines_[pc]); }

  const Program& program_;
  const uint32_t defaultNaN_;
  const KernelInputs inputs_;
  std::vector<std::string> lines_;
  std::string out_;
  uint32_t depth_ = 0;
  uint64_t pending_ = 0;
};

std::string KernelWriter::source(const SrcOperand& src, size_t component, SourceType type) const {
  const uint8_t c = src.swizzle[component];
  const bool negated = ((src.negate >> component) & 1u) != 0;
  std::string value;
  switch (src.file) {
    case RegFile::Temp: value = "r" + std::to_string(src.index) + kComponentNames[c]; break;
    case RegFile::Literal: {
      // Literals are known here, negation included.
      uint32_t word = program_.literalValues[src.index][c];
      if (negated) word = type == SourceType::Int ? 0u - word : word ^ 0x80000000u;
      return hexWord(word);
    }
    case RegFile::Input: value = c < 2 ? std::string("v0") + kComponentNames[c] : "0u"; break;
    case RegFile::Constant:
      value = "P[" + std::to_string(constantsOffset(program_) + 4 * uint32_t{src.index} + c) + "]";
      break;
    case RegFile::Output: value = "0u"; break;  // refused by the validator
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
  std::string compute, store;
  for (size_t c = 0; c < 4; ++c) {
    if (!((in.dst.mask >> c) & 1u)) continue;
    std::string s[3];
    for (size_t k = 0; k < info.srcCount; ++k) s[k] = source(in.src[k], c, info.sourceType);
    const std::string t = "t" + std::to_string(c);
    compute += "const uint " + t + " = " + aluExpression(in.op, s[0], s[1], s[2]) + "; ";
    store += destination(in.dst, c) + " = " + t + "; ";
  }
  store.pop_back();
  return line("{ " + compute + store + " }");
}

void KernelWriter::emitSample(const Instruction& in) {
  size_t slot = 0;
  while (program_.resources[slot].id != in.id) ++slot;
  const std::string k = std::to_string(slot);
  const std::string texel = "il_sample(res" + k + ", w" + k + ", h" + k + ", p" + k + ", " +
                            source(in.src[0], 0, SourceType::Float) + ", " + source(in.src[0], 1, SourceType::Float) +
                            ")";
  std::string store;
  for (size_t c = 0; c < 4; ++c) {
    if (!((in.dst.mask >> c) & 1u)) continue;
    store += " " + destination(in.dst, c) + " = " + (c == 0 ? "t0" : "0u") + ";";
  }
  line("{ const uint t0 = " + texel + ";" + store + " }");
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
        out_.append(2 * depth_ + 2, ' ');
        out_ += "// " + lines_[pc] + "\n";
        emitAlu(in);
        break;
      case Opcode::SampleResource:
        ++pending_;
        out_.append(2 * depth_ + 2, ' ');
        out_ += "// " + lines_[pc] + "\n";
        emitSample(in);
        break;
      case Opcode::IfLogicalNz:
      case Opcode::IfLogicalZ:
        charge();
        labelled(std::string("if (") + (in.op == Opcode::IfLogicalZ ? "!" : "") + condition(in) + ") {", pc);
        ++depth_;
        break;
      case Opcode::Else:
        charge();
        --depth_;
        labelled("} else {", pc);
        ++depth_;
        break;
      case Opcode::EndIf:
        charge();
        --depth_;
        labelled("}", pc);
        break;
      case Opcode::WhileLoop:
        charge();
        labelled("for (;;) {", pc);
        ++depth_;
        break;
      case Opcode::BreakLogicalZ:
      case Opcode::BreakLogicalNz:
        charge();
        labelled(std::string("if (") + (in.op == Opcode::BreakLogicalZ ? "!" : "") + condition(in) + ") break;", pc);
        break;
      case Opcode::EndLoop:
        charge();
        checkBudget();
        --depth_;
        labelled("}", pc);
        break;
      case Opcode::Call:
        ++pending_;
        labelled("{", pc);
        ++depth_;
        emitRegion(in.target + 1);
        --depth_;
        line("}");
        break;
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
  text += kPrelude;
  text += "\n__kernel void ";
  text += kKernelName;
  text += "(__global uint* restrict out, __global const uint* restrict P, volatile __global uint* status";
  for (size_t k = 0; k < program_.resources.size(); ++k) {
    text += ",\n    __global const uint* restrict res" + std::to_string(k);
  }
  const bool positions = inputs_ == KernelInputs::Positions;
  if (positions) text += ",\n    __global const uint* restrict positions";
  text += ") {\n";
  text += "  if (get_global_id(0) >= P[" + std::to_string(DomainWidth) + "] || get_global_id(1) >= P[" +
          std::to_string(DomainHeight) + "]) return;\n";
  if (positions) {
    text += "  const uint k = (uint)get_global_id(0), count = P[" + std::to_string(DomainWidth) + "];\n";
    text += "  const uint v0x = positions[k], v0y = positions[count + k];\n";
  } else {
  text += "  const uint x = P[" + std::to_string(DomainX) + "] + (uint)get_global_id(0);\n";
  text += "  const uint y = P[" + std::to_string(DomainY) + "] + (uint)get_global_id(1);\n";
  text += "  const uint columns = P[" + std::to_string(OutputColumns) + "];\n";
  text += "  uint bx = x, by = y;\n";
  text += "  if (P[" + std::to_string(Folded) + "] != 0u) {\n";
  text += "    const ulong e = (ulong)y * columns + x;\n";
  text += "    const uint rowLength = P[" + std::to_string(BufferRowLength) + "];\n";
  text += "    bx = (uint)(e % rowLength);\n";
  text += "    by = (uint)(e / rowLength);\n";
  text += "  }\n";
  text += "  const uint v0x = as_uint(convert_float_rte(bx) + 0.5f), v0y = as_uint(convert_float_rte(by) + 0.5f);\n";
  }
  text += "  const ulong budget = (ulong)P[" + std::to_string(BudgetLow) + "] | ((ulong)P[" +
          std::to_string(BudgetHigh) + "] << 32);\n";
  for (size_t k = 0; k < program_.resources.size(); ++k) {
    const std::string s = std::to_string(k);
    const uint32_t base = kParameterSlots + kShapeWords * static_cast<uint32_t>(k);
    text += "  const uint w" + s + " = P[" + std::to_string(base) + "], h" + s + " = P[" + std::to_string(base + 1) +
            "], p" + s + " = P[" + std::to_string(base + 2) + "];\n";
  }
  for (uint32_t r = 0; r < program_.tempCount; ++r) {
    const std::string s = std::to_string(r);
    text += "  uint r" + s + "x = 0u, r" + s + "y = 0u, r" + s + "z = 0u, r" + s + "w = 0u;\n";
  }
  text += "  uint o0x = 0u, o0y = 0u, o0z = 0u, o0w = 0u;\n";
  text += "  ulong n = 0;\n";
  emitRegion(0);
  text += out_;
  text += positions ? "  out[k] = o0x;\n  out[count + k] = o0y;\n  out[2 * (ulong)count + k] = o0z;\n"
                      "  out[3 * (ulong)count + k] = o0w;\n}\n"
                    : "  out[(ulong)y * columns + x] = o0x;\n}\n";
  return text;
}

}  // namespace

uint32_t hostDefaultNaN() {
  volatile float infinity = std::numeric_limits<float>::infinity();
  return std::bit_cast<uint32_t>(infinity - infinity);
}

Result<std::string> translate(const Program& program, uint32_t defaultNaN, KernelInputs inputs) {
  std::map<uint32_t, uint32_t> memo;
  if (expandedSize(program, 0, memo) > kMaxExpandedInstructions) {
    return errorOf("its calls expand to more than " + std::to_string(kMaxExpandedInstructions) + " instructions");
  }
  return KernelWriter(program, defaultNaN, inputs).write();
}

}  // namespace brook::il::opencl
