/*
 * Builds the text fragments the kernel writer pastes into OpenCL C source: constants, one dump
 * line per instruction, and the expression for one component of an ALU result. The functions share
 * no state. The dump lines are indexed by pc and end up behind `//` in the kernel, so none may
 * contain a newline.
 */
#include "runtime/il/opencl/kernel_text.h"

#include <cstdio>

#include "runtime/il/dumper.h"
#include "runtime/il/opencl/translator.h"

namespace brook::il::opencl {

std::string hexWord(uint32_t word) {
  char text[16];
  // Ten characters, the suffix and the terminator take 12 of the 16 bytes; 255 gives 0x000000FFu.
  std::snprintf(text, sizeof text, "0x%08Xu", word);
  return text;
}

std::vector<std::string> instructionLines(const Program& program) {
  // The dump holds one line per instruction at its end.
  const std::string text = dump(program);
  std::vector<std::string> lines(program.code.size());
  size_t end = text.size();
  for (size_t k = program.code.size(); k-- > 0;) {
    // `end` is one past a line's newline, so the search starts before that newline. For "a\nbc\n",
    // end 5 gives start 2 and "bc"; then nothing is found, and npos + 1 wraps to start 0.
    const size_t start = text.rfind('\n', end - 2) + 1;
    std::string line = text.substr(start, end - 1 - start);
    line.erase(0, line.find_first_not_of(' '));
    lines[k] = std::move(line);
    end = start;
  }
  return lines;
}

// Operands arrive as finished text, parenthesised by the caller where needed; those the opcode
// lacks are empty and must stay unused.
std::string aluExpression(Opcode op, const std::string& a, const std::string& b, const std::string& c) {
  const auto call = [&](const char* name) { return std::string(name) + "(" + a + ", " + b + ")"; };
  switch (op) {
    case Opcode::Mov: return a;
    case Opcode::Add: return call("il_add");
    case Opcode::Mul: return call("il_mul");
    case Opcode::Itof: return "il_itof(" + a + ")";
    case Opcode::Ftoi: return "il_ftoi(" + a + ")";
    case Opcode::Iadd: return "(" + a + " + " + b + ")";
    case Opcode::Imul: return "(" + a + " * " + b + ")";
    case Opcode::Inegate: return "(0u - " + a + ")";
    case Opcode::Imax: return call("il_imax");
    case Opcode::Imin: return call("il_imin");
    case Opcode::Umax: return call("il_umax");
    case Opcode::Umin: return call("il_umin");
    case Opcode::Udiv: return call("il_udiv");
    case Opcode::Ixor: return "(" + a + " ^ " + b + ")";
    case Opcode::And: return "(" + a + " & " + b + ")";
    case Opcode::Ior: return "(" + a + " | " + b + ")";
    case Opcode::Ishl: return call("il_ishl");
    case Opcode::Ishr: return call("il_ishr");
    case Opcode::Ushr: return call("il_ushr");
    // A bare OpenCL comparison yields 1 for a true scalar but all bits set for a true vector lane,
    // hence the wrapper.
    case Opcode::Ieq: return "il_bool(" + a + " == " + b + ")";
    case Opcode::Ine: return "il_bool(" + a + " != " + b + ")";
    case Opcode::Ige: return call("il_ige");
    case Opcode::Ilt: return call("il_ilt");
    case Opcode::CmovLogical: return "il_cmov(" + a + ", " + b + ", " + c + ")";
    // Not ALU opcodes: the kernel writer handles them.
    case Opcode::IfLogicalNz:
    case Opcode::IfLogicalZ:
    case Opcode::Else:
    case Opcode::EndIf:
    case Opcode::WhileLoop:
    case Opcode::BreakLogicalZ:
    case Opcode::BreakLogicalNz:
    case Opcode::EndLoop:
    case Opcode::Call:
    case Opcode::Func:
    case Opcode::Ret:
    case Opcode::EndMain:
    case Opcode::End:
    case Opcode::SampleResource: break;
  }
  // Empty text would leave the caller's `const uint t0 = ;` uncompilable, so only ALU opcodes may
  // come here.
  return {};
}

}  // namespace brook::il::opencl
