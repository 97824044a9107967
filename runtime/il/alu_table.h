// The meaning of each ALU opcode, one row per opcode, side by side: the lane
// function the executor runs (lane_ops.h) and the helper an OpenCL kernel
// calls (opencl_c/prelude.cc, which mirrors lane_ops.h). The compiler builds
// the same meaning as LLVM IR in jit/arithmetic.cc; the differential test
// over every engine holds all of them to the same words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/il/lane_ops.h"
#include "runtime/il/opcodes.h"

namespace brook::il {

// A lane function of one, two or three operands; the opcode's srcCount says which.
struct LaneFunction {
  using Unary = uint32_t (*)(uint32_t);
  using Binary = uint32_t (*)(uint32_t, uint32_t);
  using Ternary = uint32_t (*)(uint32_t, uint32_t, uint32_t);
  constexpr LaneFunction(Unary f) : unary(f), operands(1) {}
  constexpr LaneFunction(Binary f) : binary(f), operands(2) {}
  constexpr LaneFunction(Ternary f) : ternary(f), operands(3) {}
  Unary unary = nullptr;
  Binary binary = nullptr;
  Ternary ternary = nullptr;
  uint8_t operands;
};

struct AluMeaning {
  Opcode op;
  LaneFunction lane;
  std::string_view openclHelper;
};

inline constexpr std::array kAluTable = {
    AluMeaning{Opcode::Mov, lane::mov, "il_mov"},
    AluMeaning{Opcode::Add, lane::add, "il_add"},
    AluMeaning{Opcode::Mul, lane::mul, "il_mul"},
    AluMeaning{Opcode::Itof, lane::itof, "il_itof"},
    AluMeaning{Opcode::Ftoi, lane::ftoi, "il_ftoi"},
    AluMeaning{Opcode::Iadd, lane::iadd, "il_iadd"},
    AluMeaning{Opcode::Imul, lane::imul, "il_imul"},
    AluMeaning{Opcode::Inegate, lane::inegate, "il_inegate"},
    AluMeaning{Opcode::Imax, lane::imax, "il_imax"},
    AluMeaning{Opcode::Imin, lane::imin, "il_imin"},
    AluMeaning{Opcode::Umax, lane::umax, "il_umax"},
    AluMeaning{Opcode::Umin, lane::umin, "il_umin"},
    AluMeaning{Opcode::Udiv, lane::udiv, "il_udiv"},
    AluMeaning{Opcode::Ixor, lane::ixor, "il_ixor"},
    AluMeaning{Opcode::And, lane::bitAnd, "il_and"},
    AluMeaning{Opcode::Ior, lane::ior, "il_ior"},
    AluMeaning{Opcode::Ishl, lane::ishl, "il_ishl"},
    AluMeaning{Opcode::Ishr, lane::ishr, "il_ishr"},
    AluMeaning{Opcode::Ushr, lane::ushr, "il_ushr"},
    AluMeaning{Opcode::Ieq, lane::ieq, "il_ieq"},
    AluMeaning{Opcode::Ine, lane::ine, "il_ine"},
    AluMeaning{Opcode::Ige, lane::ige, "il_ige"},
    AluMeaning{Opcode::Ilt, lane::ilt, "il_ilt"},
    AluMeaning{Opcode::CmovLogical, lane::cmovLogical, "il_cmov"},
};

// The ALU opcodes come first in the Opcode enum, and the rows follow it, so
// a row is found by the opcode's value; each row's lane function takes as
// many operands as the opcode has sources.
constexpr bool aluTableMatchesOpcodes() {
  size_t alus = 0;
  for (const OpcodeInfo& info : kOpcodeTable) alus += info.kind == OpKind::Alu ? 1 : 0;
  if (alus != kAluTable.size()) return false;
  for (size_t i = 0; i < kAluTable.size(); ++i) {
    const AluMeaning& row = kAluTable[i];
    const OpcodeInfo& info = opcodeInfo(row.op);
    if (static_cast<size_t>(row.op) != i || info.kind != OpKind::Alu) return false;
    if (row.lane.operands != info.srcCount) return false;
  }
  return true;
}
static_assert(aluTableMatchesOpcodes(), "kAluTable needs one row per ALU opcode, in enum order, of its arity");

constexpr const AluMeaning& aluMeaning(Opcode op) { return kAluTable[static_cast<size_t>(op)]; }

}  // namespace brook::il
