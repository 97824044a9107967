// The instruction set: one row per opcode. The assembler, validator, dumper
// and executor all read this table, so each opcode's spelling, operand shape
// and kind are written down exactly once. The semantics of each opcode are
// documented where they are implemented (lane_ops.h for ALU opcodes,
// executor.cc for control flow, sampler.h for sample_resource).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brook::il {

enum class Opcode : uint8_t {
  Mov, Add, Mul, Itof, Ftoi,
  Iadd, Imul, Inegate, Imax, Imin, Umax, Umin, Udiv,
  Ixor, And, Ior, Ishl, Ishr, Ushr,
  Ieq, Ine, Ige, Ilt, CmovLogical,
  IfLogicalNz, IfLogicalZ, Else, EndIf,
  WhileLoop, BreakLogicalZ, BreakLogicalNz, EndLoop,
  Call, Func, Ret, EndMain, End,
  SampleResource,
};

// What an instruction does, which is also how the engines dispatch it: ALU
// and sample instructions compute a destination; every other kind is a
// piece of structured control flow, which changes the execution mask or the
// program counter.
enum class OpKind : uint8_t {
  Alu,      // computes dst from sources lane by lane
  Sample,   // reads a bound resource
  If,       // if_logicalnz, if_logicalz
  Else,
  EndIf,
  Loop,     // whileloop
  Break,    // break_logicalz, break_logicalnz
  EndLoop,
  Call,
  Func,
  Ret,
  EndMain,
  End,
};

constexpr bool isControl(OpKind kind) { return kind != OpKind::Alu && kind != OpKind::Sample; }

// How the source operands are read. It decides what the negate modifier
// means: two's-complement negation for Int, a sign-bit flip for Float.
enum class SourceType : uint8_t { Int, Float };

// What the opcode token or the operand list carries besides registers.
enum class Extra : uint8_t {
  None,
  FunctionId,      // `call N`, `func N`
  ResourceSampler  // `sample_resource(N)_sampler(M)`
};

struct OpcodeInfo {
  Opcode op;
  std::string_view name;
  uint8_t dstCount;   // 0 or 1
  uint8_t srcCount;   // 0 .. 3
  OpKind kind;
  SourceType sourceType;
  Extra extra;
};

inline constexpr std::array kOpcodeTable = {
    // Untyped copy; a negated source flips the sign bit as a float move would.
    OpcodeInfo{Opcode::Mov, "mov", 1, 1, OpKind::Alu, SourceType::Float, Extra::None},
    OpcodeInfo{Opcode::Add, "add", 1, 2, OpKind::Alu, SourceType::Float, Extra::None},
    OpcodeInfo{Opcode::Mul, "mul", 1, 2, OpKind::Alu, SourceType::Float, Extra::None},
    OpcodeInfo{Opcode::Itof, "itof", 1, 1, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Ftoi, "ftoi", 1, 1, OpKind::Alu, SourceType::Float, Extra::None},
    OpcodeInfo{Opcode::Iadd, "iadd", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Imul, "imul", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Inegate, "inegate", 1, 1, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Imax, "imax", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Imin, "imin", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Umax, "umax", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Umin, "umin", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Udiv, "udiv", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Ixor, "ixor", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::And, "and", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Ior, "ior", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Ishl, "ishl", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Ishr, "ishr", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Ushr, "ushr", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Ieq, "ieq", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Ine, "ine", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Ige, "ige", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Ilt, "ilt", 1, 2, OpKind::Alu, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::CmovLogical, "cmov_logical", 1, 3, OpKind::Alu, SourceType::Int, Extra::None},
    // Conditions are tested for != 0, which integer negation preserves.
    OpcodeInfo{Opcode::IfLogicalNz, "if_logicalnz", 0, 1, OpKind::If, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::IfLogicalZ, "if_logicalz", 0, 1, OpKind::If, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Else, "else", 0, 0, OpKind::Else, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::EndIf, "endif", 0, 0, OpKind::EndIf, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::WhileLoop, "whileloop", 0, 0, OpKind::Loop, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::BreakLogicalZ, "break_logicalz", 0, 1, OpKind::Break, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::BreakLogicalNz, "break_logicalnz", 0, 1, OpKind::Break, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::EndLoop, "endloop", 0, 0, OpKind::EndLoop, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::Call, "call", 0, 0, OpKind::Call, SourceType::Int, Extra::FunctionId},
    OpcodeInfo{Opcode::Func, "func", 0, 0, OpKind::Func, SourceType::Int, Extra::FunctionId},
    OpcodeInfo{Opcode::Ret, "ret", 0, 0, OpKind::Ret, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::EndMain, "endmain", 0, 0, OpKind::EndMain, SourceType::Int, Extra::None},
    OpcodeInfo{Opcode::End, "end", 0, 0, OpKind::End, SourceType::Int, Extra::None},
    // Texel coordinates are floats.
    OpcodeInfo{Opcode::SampleResource, "sample_resource", 1, 1, OpKind::Sample, SourceType::Float,
               Extra::ResourceSampler},
};

inline constexpr size_t kOpcodeCount = kOpcodeTable.size();

// Rows are indexed by the enum value; keep them in enum order.
constexpr bool opcodeTableInEnumOrder() {
  for (size_t i = 0; i < kOpcodeTable.size(); ++i) {
    if (static_cast<size_t>(kOpcodeTable[i].op) != i) return false;
  }
  return true;
}
static_assert(opcodeTableInEnumOrder(), "kOpcodeTable rows must follow the Opcode enum order");
static_assert(static_cast<size_t>(Opcode::SampleResource) + 1 == kOpcodeCount,
              "every Opcode needs a row in kOpcodeTable");

constexpr const OpcodeInfo& opcodeInfo(Opcode op) { return kOpcodeTable[static_cast<size_t>(op)]; }

constexpr std::optional<Opcode> findOpcode(std::string_view name) {
  for (const OpcodeInfo& row : kOpcodeTable) {
    if (row.name == name) return row.op;
  }
  return std::nullopt;
}

}  // namespace brook::il
