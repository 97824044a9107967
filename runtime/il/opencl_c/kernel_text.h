// Pieces of the OpenCL C text of a kernel: labels, literals, ALU expressions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/il/opcodes.h"
#include "runtime/il/program.h"

namespace brook::il::opencl_c {

inline constexpr char kComponentNames[] = "xyzw";

// "0x0000002Au"
std::string hexWord(uint32_t word);

// Each instruction as the dumper writes it, to label the generated code.
std::vector<std::string> instructionLines(const Program& program);

// The value of an ALU opcode applied to source expressions a, b, c (as many
// as it has sources): a call of its prelude helper (alu_table.h).
std::string aluExpression(Opcode op, const std::string& a, const std::string& b, const std::string& c);

}  // namespace brook::il::opencl_c
