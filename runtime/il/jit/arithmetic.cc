/*
 * Emits the vector IR of one ALU instruction. For each component in the destination mask, emit
 * asks component for a vector holding that component's result in every lane, then hands them all
 * to the registers in one store. Values travel as 32-bit integer vectors and are bit-cast to float
 * only around the operations that need it. Float add and mul results also pass through
 * withHostNaNs before they are stored.
 */
#include "runtime/il/jit/arithmetic.h"

#include <array>

#include <llvm/IR/Intrinsics.h>

namespace brook::il::jit {

void Arithmetic::emit(const Instruction& in) {
  // Components outside the mask stay null; mask 0b0101 computes x and z only. Computing all of
  // them before the store matters when the destination is also a source: a swap of r0.x and r0.y
  // must read both old values.
  std::array<llvm::Value*, 4> values{};
  for (uint8_t c = 0; c < 4; ++c) {
    if ((in.dst.mask >> c) & 1u) values[c] = component(in, c);
  }
  registers_.storeMasked(in.dst, values);
}

llvm::Value* Arithmetic::component(const Instruction& in, size_t c) {
  const OpcodeInfo& info = opcodeInfo(in.op);
  llvm::IRBuilder<>& b = k_.builder;
  llvm::Value* x = registers_.fetch(in.src[0], c, info.sourceType);
  llvm::Value* y = info.srcCount > 1 ? registers_.fetch(in.src[1], c, info.sourceType) : nullptr;
  llvm::Value* z = info.srcCount > 2 ? registers_.fetch(in.src[2], c, info.sourceType) : nullptr;
  const auto splat = [&](uint32_t value) { return k_.splat(value); };
  const auto asFloat = [&](llvm::Value* v) { return b.CreateBitCast(v, k_.vf32); };
  const auto asBits = [&](llvm::Value* v) { return b.CreateBitCast(v, k_.vi32); };
  // Sign extension turns a true lane into 0xFFFFFFFF and a false one into 0, so a comparison
  // result works as a bit mask as well as a condition.
  const auto truth = [&](llvm::Value* condition) { return b.CreateSExt(condition, k_.vi32); };
  // LLVM makes a shift by 32 or more poison, so only the low five bits count: a count of 33 shifts
  // by 1.
  const auto shiftCount = [&](llvm::Value* v) { return b.CreateAnd(v, splat(31)); };
  switch (in.op) {
    case Opcode::Mov: return x;
    case Opcode::Add: return withHostNaNs(x, y, asBits(b.CreateFAdd(asFloat(x), asFloat(y))));
    case Opcode::Mul: return withHostNaNs(x, y, asBits(b.CreateFMul(asFloat(x), asFloat(y))));
    case Opcode::Itof: return asBits(b.CreateSIToFP(x, k_.vf32));
    case Opcode::Ftoi: {
      // Out-of-range conversions are poison in LLVM, so the lanes that
      // saturate or are NaN convert 0 and are replaced afterwards.
      llvm::Value* value = asFloat(x);
      // A value compares unordered with itself only when it is NaN. The two ordered comparisons
      // below are false for NaN, so a lane matches at most one special case. The upper bound
      // includes 2^31, which does not fit an int32, while -2^31 does fit and is converted
      // normally.
      llvm::Value* nan = b.CreateFCmpUNO(value, value);
      llvm::Value* high = b.CreateFCmpOGE(value, llvm::ConstantFP::get(k_.vf32, 2147483648.0));
      llvm::Value* low = b.CreateFCmpOLT(value, llvm::ConstantFP::get(k_.vf32, -2147483648.0));
      llvm::Value* special = b.CreateOr(nan, b.CreateOr(high, low));
      llvm::Value* safe = b.CreateSelect(special, llvm::ConstantFP::get(k_.vf32, 0.0), value);
      llvm::Value* result = b.CreateFPToSI(safe, k_.vi32);
      result = b.CreateSelect(high, splat(0x7FFFFFFFu), result);
      result = b.CreateSelect(low, splat(0x80000000u), result);
      return b.CreateSelect(nan, splat(0), result);
    }
    // Integer arithmetic carries no overflow flags, so it wraps modulo 2^32: 0xFFFFFFFF + 1 gives
    // 0, and negating 0x80000000 gives it back.
    case Opcode::Iadd: return b.CreateAdd(x, y);
    case Opcode::Imul: return b.CreateMul(x, y);
    case Opcode::Inegate: return b.CreateSub(splat(0), x);
    case Opcode::Imax: return b.CreateBinaryIntrinsic(llvm::Intrinsic::smax, x, y);
    case Opcode::Imin: return b.CreateBinaryIntrinsic(llvm::Intrinsic::smin, x, y);
    case Opcode::Umax: return b.CreateBinaryIntrinsic(llvm::Intrinsic::umax, x, y);
    case Opcode::Umin: return b.CreateBinaryIntrinsic(llvm::Intrinsic::umin, x, y);
    case Opcode::Udiv: {
      // A zero divisor gives 0xFFFFFFFF. The quotient is computed in double
      // precision, which vectorises: both operands are exact doubles and the
      // rounded quotient of two 32-bit integers never reaches the next
      // integer, so truncating it gives the integer quotient.
      llvm::Value* zero = b.CreateICmpEQ(y, splat(0));
      // Dividing by 1 in the zero lanes keeps the conversion in range; x / 0.0 would be infinity
      // or NaN, which is poison when converted to an integer.
      llvm::Value* divisor = b.CreateSelect(zero, splat(1), y);
      llvm::Value* quotient = b.CreateFDiv(b.CreateUIToFP(x, k_.vf64), b.CreateUIToFP(divisor, k_.vf64));
      return b.CreateSelect(zero, splat(0xFFFFFFFFu), b.CreateFPToUI(quotient, k_.vi32));
    }
    case Opcode::Ixor: return b.CreateXor(x, y);
    case Opcode::And: return b.CreateAnd(x, y);
    case Opcode::Ior: return b.CreateOr(x, y);
    case Opcode::Ishl: return b.CreateShl(x, shiftCount(y));
    // Copies the sign bit in, where Ushr shifts in zeros: 0x80000000 shifted by 4 gives 0xF8000000
    // here and 0x08000000 there.
    case Opcode::Ishr: return b.CreateAShr(x, shiftCount(y));
    case Opcode::Ushr: return b.CreateLShr(x, shiftCount(y));
    case Opcode::Ieq: return truth(b.CreateICmpEQ(x, y));
    case Opcode::Ine: return truth(b.CreateICmpNE(x, y));
    case Opcode::Ige: return truth(b.CreateICmpSGE(x, y));
    case Opcode::Ilt: return truth(b.CreateICmpSLT(x, y));
    // The test is on the bits, so a word of 0x80000000, which is -0.0 as a float, still selects y.
    case Opcode::CmovLogical: return b.CreateSelect(b.CreateICmpNE(x, splat(0)), y, z);
    // Not ALU instructions: control flow and sampling emit them.
    case Opcode::IfLogicalNz: case Opcode::IfLogicalZ: case Opcode::Else: case Opcode::EndIf:
    case Opcode::WhileLoop: case Opcode::BreakLogicalZ: case Opcode::BreakLogicalNz: case Opcode::EndLoop:
    case Opcode::Call: case Opcode::Func: case Opcode::Ret: case Opcode::EndMain: case Opcode::End:
    case Opcode::SampleResource: break;
  }
  return splat(0);
}

llvm::Value* Arithmetic::withHostNaNs(llvm::Value* x, llvm::Value* y, llvm::Value* result) {
  llvm::IRBuilder<>& b = k_.builder;
  const auto isNaN = [&](llvm::Value* bits) {
    llvm::Value* value = b.CreateBitCast(bits, k_.vf32);
    return b.CreateFCmpUNO(value, value);
  };
  llvm::Value* quiet = k_.splat(0x00400000u);
  // The selects run from lowest to highest priority, since a later one overrides an earlier one:
  // default NaN, then y, then x. With x = 0x7F800001 the result is 0x7FC00001, whatever y is.
  llvm::Value* fixed = b.CreateSelect(isNaN(result), k_.splat(defaultNaN_), result);
  fixed = b.CreateSelect(isNaN(y), b.CreateOr(y, quiet), fixed);
  return b.CreateSelect(isNaN(x), b.CreateOr(x, quiet), fixed);
}

}  // namespace brook::il::jit
