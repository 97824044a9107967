/*
 * Renders a Program as IL text by appending to a string: the header, the declaration tables, then
 * the code in stored order. Helpers turn registers, masks, operands and single instructions into
 * text, while dump() adds line breaks and indentation. Which operands an instruction shows is
 * decided by its opcodeInfo() entry, not by the contents of its operand fields.
 */
#include "runtime/il/dumper.h"

#include <cstdio>
#include <string_view>

#include "runtime/il/assembler.h"

namespace brook::il {

namespace {

constexpr char kLetters[] = "xyzw";

// Writes the raw bits, so nothing is lost to decimal rounding: the float 1.0 appears as
// 0x3F800000. The longest result takes 11 bytes with its terminator.
std::string hex(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", value);
  return buffer;
}

// Bit c stands for component c, so the mask 0b0110 gives "_yz_".
std::string maskText(uint8_t mask) {
  std::string out;
  for (int c = 0; c < 4; ++c) out += (mask & (1u << c)) ? kLetters[c] : '_';
  return out;
}

// Text is built by appending: GCC 12 at -O3 misreports "literal" + string
// temporaries as overlapping copies (-Wrestrict).
std::string registerText(RegFile file, uint16_t index) {
  std::string out;
  switch (file) {
    case RegFile::Temp: out += 'r'; break;
    case RegFile::Literal: out += 'l'; break;
    case RegFile::Input: out += 'v'; break;
    case RegFile::Output: out += 'o'; break;
    case RegFile::Constant: out += "cb0["; break;
  }
  out += std::to_string(index);
  if (file == RegFile::Constant) out += ']';
  return out;
}

std::string dstText(const DstOperand& dst) { return registerText(dst.file, dst.index) + "." + maskText(dst.mask); }

std::string srcText(const SrcOperand& src) {
  std::string out = src.negate == kAllComponents ? "-" : "";
  out += registerText(src.file, src.index) + ".";
  for (uint8_t comp : src.swizzle) out += kLetters[comp];
  // Negate bits belong to result positions, not to the register components the swizzle picks. A
  // swizzle of yyxx with negate 0b0101 prints as ".yyxx_neg(xz)", which negates the first and
  // third fetched values.
  if (src.negate != 0 && src.negate != kAllComponents) {
    out += "_neg(";
    for (int c = 0; c < 4; ++c) {
      if (src.negate & (1u << c)) out += kLetters[c];
    }
    out += ")";
  }
  return out;
}

std::string_view formatName(ComponentFormat format) {
  switch (format) {
    case ComponentFormat::Float: return "float";
    case ComponentFormat::Sint: return "sint";
    case ComponentFormat::Uint: return "uint";
    // dumpDeclarations() skips this format before asking for a name, so the empty string is not
    // printed.
    case ComponentFormat::Unspecified: break;
  }
  return "";
}

void dumpDeclarations(const Program& program, std::string& out) {
  if (program.constantCount != 0) out += "dcl_cb cb0[" + std::to_string(program.constantCount) + "]\n";
  for (size_t l = 0; l < kMaxLiterals; ++l) {
    if (!program.literalDeclared[l]) continue;
    out += "dcl_literal l" + std::to_string(l);
    for (uint32_t value : program.literalValues[l]) out += ", " + hex(value);
    out += "\n";
  }
  if (program.inputMask != 0) {
    out += "dcl_input_position_interp(linear_noperspective) v0." + maskText(program.inputMask) + "\n";
  }
  if (program.outputMask != 0) out += "dcl_output_usage(generic) o0." + maskText(program.outputMask) + "\n";
  for (const ResourceDecl& resource : program.resources) {
    out += "dcl_resource_id(" + std::to_string(resource.id) + ")_type(2d,unnorm)";
    for (int c = 0; c < 4; ++c) {
      const ComponentFormat format = resource.formats[static_cast<size_t>(c)];
      if (format == ComponentFormat::Unspecified) continue;
      out += "_fmt";
      out += kLetters[c];
      out += '(';
      out += formatName(format);
      out += ')';
    }
    out += "\n";
  }
}

std::string instructionText(const Instruction& in) {
  const OpcodeInfo& info = opcodeInfo(in.op);
  std::string out(info.name);
  if (info.extra == Extra::ResourceSampler) {
    out += '(';
    out += std::to_string(in.id);
    out += ")_sampler(";
    out += std::to_string(in.sampler);
    out += ')';
  }
  // These opcodes take a bare number after a blank and no register operands, hence the early
  // return.
  if (info.extra == Extra::FunctionId) {
    out += ' ';
    out += std::to_string(in.id);
    return out;
  }
  // Becomes a comma after the first operand, so an instruction without a destination still starts
  // its sources after a single blank.
  const char* separator = " ";
  if (info.dstCount == 1) {
    out += separator;
    out += dstText(in.dst);
    separator = ", ";
  }
  for (size_t s = 0; s < info.srcCount; ++s) {
    out += separator;
    out += srcText(in.src[s]);
    separator = ", ";
  }
  return out;
}

}  // namespace

std::string dump(const Program& program) {
  std::string out(kProgramHeader);
  out += "\n";
  dumpDeclarations(program, out);
  size_t depth = 0;
  for (const Instruction& in : program.code) {
    // Else both closes and opens a block: it is printed one level out, level with its if, and the
    // lines after it go back in.
    const bool closes = in.op == Opcode::Else || in.op == Opcode::EndIf || in.op == Opcode::EndLoop;
    // depth is unsigned, so without the test an unmatched close would wrap it to a huge indent.
    if (closes && depth > 0) --depth;
    out.append(2 * depth, ' ');
    out += instructionText(in);
    out += "\n";
    const bool opens = in.op == Opcode::IfLogicalNz || in.op == Opcode::IfLogicalZ || in.op == Opcode::Else ||
                       in.op == Opcode::WhileLoop;
    if (opens) ++depth;
  }
  return out;
}

}  // namespace brook::il
