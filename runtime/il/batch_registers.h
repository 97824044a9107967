// The register file of one batch, structure-of-arrays, and the shared
// operand helpers every instruction uses: fetch (register component after
// swizzle, with the negate modifier applied) and the masked store.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/il/batch.h"
#include "runtime/il/bindings.h"
#include "runtime/il/lane_ops.h"
#include "runtime/il/program.h"

namespace brook::il {

struct BatchRegisters {
  std::vector<Lanes> temps;  // temp t, component c at [4 * t + c]
  std::array<Lanes, 4> input;
  std::array<Lanes, 4> output;
  Lanes active;  // 0xFFFFFFFF for lanes in the execution mask, else 0
  std::array<Lanes, 3> scratch;  // fetched sources that are not plain register lanes
  std::array<Lanes, 4> result;   // an instruction's result before the masked store
};

// Fetched values of operands read by every lane alike (literals, cb0).
inline uint32_t uniformComponent(const Program& program, const Bindings& bindings, const SrcOperand& src,
                                 uint8_t comp) {
  if (src.file == RegFile::Literal) return program.literalValues[src.index][comp];
  return bindings.cb0[src.index][comp];
}

template <SourceType Type>
inline uint32_t negated(uint32_t value) {
  return Type == SourceType::Int ? lane::inegate(value) : lane::negateFloat(value);
}

inline bool isUniform(const SrcOperand& src) {
  return src.file == RegFile::Literal || src.file == RegFile::Constant;
}

// Result component c of a literal or cb0 source, modifiers applied.
template <SourceType Type>
inline uint32_t uniformSource(const Program& program, const Bindings& bindings, const SrcOperand& src, size_t c) {
  const uint32_t value = uniformComponent(program, bindings, src, src.swizzle[c]);
  return ((src.negate >> c) & 1u) ? negated<Type>(value) : value;
}

// Result component c of a source operand, for all lanes. Plain register reads
// return the register's lanes directly; everything else is built in `scratch`.
template <SourceType Type>
inline const uint32_t* fetch(BatchRegisters& regs, const Program& program, const Bindings& bindings,
                             const SrcOperand& src, size_t c, Lanes& scratch) {
  const uint8_t comp = src.swizzle[c];
  const bool negate = (src.negate >> c) & 1u;
  uint32_t* __restrict out = scratch.v;
  if (isUniform(src)) {
    const uint32_t value = uniformSource<Type>(program, bindings, src, c);
    for (size_t i = 0; i < kBatch; ++i) out[i] = value;
    return out;
  }
  // Validation admits only temps and v0 here.
  const uint32_t* lanes = src.file == RegFile::Temp ? regs.temps[4 * size_t{src.index} + comp].v : regs.input[comp].v;
  if (!negate) return lanes;
  for (size_t i = 0; i < kBatch; ++i) out[i] = negated<Type>(lanes[i]);
  return out;
}

inline uint32_t* dstLanes(BatchRegisters& regs, const DstOperand& dst, size_t c) {
  // Validation admits only temps and o0 here.
  return dst.file == RegFile::Temp ? regs.temps[4 * size_t{dst.index} + c].v : regs.output[c].v;
}

// Writes regs.result into the masked components of dst, for active lanes only.
inline void storeResult(BatchRegisters& regs, const DstOperand& dst) {
  const uint32_t* __restrict active = regs.active.v;
  for (size_t c = 0; c < 4; ++c) {
    if (!((dst.mask >> c) & 1u)) continue;
    uint32_t* __restrict d = dstLanes(regs, dst, c);
    const uint32_t* __restrict r = regs.result[c].v;
    for (size_t i = 0; i < kBatch; ++i) d[i] = (r[i] & active[i]) | (d[i] & ~active[i]);
  }
}

}  // namespace brook::il
