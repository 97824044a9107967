// The program's registers in generated code: temps, o0 and v0 as vectors of
// lanes, cb0 and literals as splats. Reads apply swizzle and negation;
// writes go only to the lanes of the execution mask.
//
// Besides the masked store, the registers remember the value last computed
// for each temp component, which holds in every lane of the current mask.
// While the mask only shrinks (into a then-branch, past a break) those
// values stay valid; where paths join, control flow keeps the values from
// before the block for the components the block does not write (see
// control_flow.h). Reads use them directly, so a literal moved into a
// register and tested right away folds to a constant, and a branch on it
// disappears.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>

#include "runtime/il/jit/kernel_context.h"
#include "runtime/il/limits.h"
#include "runtime/il/program.h"

namespace brook::il::jit {

// Temp components, bit 4 * index + component.
using TempSet = std::bitset<4 * kMaxTemps>;
// Values of temp components, by 4 * index + component.
using KnownValues = std::map<uint32_t, llvm::Value*>;

class Registers {
 public:
  // Sets up o0 and reads v0 (when the program reads it) in the entry block.
  Registers(KernelContext& kernel, const Program& program);

  // Component c of a source operand, for all lanes, its modifiers applied as
  // `type` reads them.
  llvm::Value* fetch(const SrcOperand& src, size_t c, SourceType type);
  // Stores the components of `values` that `dst` writes, in the lanes of
  // the mask. All are given before any is stored, so a destination may also
  // be a source.
  void storeMasked(const DstOperand& dst, const std::array<llvm::Value*, 4>& values);
  // Writes o0 of every lane of the group to the kernel's outputs.
  void storeOutputs();

  // The values known in every lane of the current mask.
  const KnownValues& known() const { return known_; }
  void setKnown(KnownValues known) { known_ = std::move(known); }
  static KnownValues without(const KnownValues& known, const TempSet& written);

 private:
  llvm::AllocaInst* temp(uint32_t index, uint8_t component);
  llvm::Value* constant(uint32_t index, uint8_t component);

  KernelContext& k_;
  const Program& program_;
  std::array<llvm::AllocaInst*, 4> o0_{};
  std::array<llvm::Value*, 2> input_{};
  std::map<uint32_t, llvm::AllocaInst*> temps_;
  std::map<uint32_t, llvm::Value*> constants_;
  KnownValues known_;
};

}  // namespace brook::il::jit
