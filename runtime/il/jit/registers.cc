/*
 * Emits LLVM IR that reads and writes the program's registers, with each temp and output component
 * in its own vector slot. Slot setup, input loads and constant loads go through k_.entry, so they
 * are emitted once and can serve later blocks, while reads and masked writes go through k_.builder
 * at the current point. storeMasked records what it computed in known_, and fetch prefers that
 * record to loading the slot. The record depends on the current mask, so code that joins paths has
 * to replace it with setKnown, using without() to filter it.
 */
#include "runtime/il/jit/registers.h"

#include <utility>

namespace brook::il::jit {

Registers::Registers(KernelContext& kernel, const Program& program) : k_(kernel), program_(program) {
  for (size_t c = 0; c < 4; ++c) {
    o0_[c] = k_.slot(k_.vi32, "o0");
    k_.entry.CreateStore(k_.splat(0), o0_[c]);
  }
  if (program_.usesInput) {
    const KernelParameter inputs[2] = {KernelParameter::InputX, KernelParameter::InputY};
    for (size_t c = 0; c < 2; ++c) {
      llvm::Value* lanes = k_.entry.CreateBitCast(k_.argument(inputs[c]), k_.vi32->getPointerTo());
      input_[c] = k_.entry.CreateAlignedLoad(k_.vi32, lanes, llvm::Align(4));
    }
  }
}

llvm::AllocaInst* Registers::temp(uint32_t index, uint8_t component) {
  // Four keys per register: r2.y is 4 * 2 + 1 = 9, the numbering that known_ and TempSet share.
  const uint32_t key = 4 * index + component;
  auto [it, inserted] = temps_.emplace(key, nullptr);
  if (inserted) {
    // Every element starts with zeroed temporaries.
    it->second = k_.slot(k_.vi32, "r");
    // The zero goes into the entry block even when the first use sits in a loop; stored at the
    // builder, it would wipe the slot on every iteration.
    k_.entry.CreateStore(k_.splat(0), it->second);
  }
  return it->second;
}

llvm::Value* Registers::constant(uint32_t index, uint8_t component) {
  const uint32_t key = 4 * index + component;
  auto [it, inserted] = constants_.emplace(key, nullptr);
  if (inserted) {
    llvm::Value* address = k_.entry.CreateConstInBoundsGEP1_64(k_.i32, k_.argument(KernelParameter::Constants), key);
    it->second = k_.entry.CreateVectorSplat(k_.lanes, k_.entry.CreateAlignedLoad(k_.i32, address, llvm::Align(4)));
  }
  return it->second;
}

llvm::Value* Registers::fetch(const SrcOperand& src, size_t c, SourceType type) {
  const uint8_t comp = src.swizzle[c];
  llvm::Value* value = nullptr;
  switch (src.file) {
    case RegFile::Temp: {
      const auto it = known_.find(4 * uint32_t{src.index} + comp);
      value = it != known_.end() ? it->second : k_.builder.CreateLoad(k_.vi32, temp(src.index, comp));
      break;
    }
    case RegFile::Literal: value = k_.splat(program_.literalValues[src.index][comp]); break;
    case RegFile::Constant: value = constant(src.index, comp); break;
    // v0.zw read 0.
    case RegFile::Input: value = comp < 2 ? input_[comp] : k_.splat(0); break;
    case RegFile::Output: value = k_.splat(0); break;  // not readable; the validator rejects it
  }
  // Bit c belongs to the position read, not to the swizzled component: with swizzle yxzw, bit 0
  // negates y.
  if ((src.negate >> c) & 1u) {
    value = type == SourceType::Int ? k_.builder.CreateSub(k_.splat(0), value)
                                    : k_.builder.CreateXor(value, k_.splat(0x80000000u));
  }
  return value;
}

void Registers::storeMasked(const DstOperand& dst, const std::array<llvm::Value*, 4>& values) {
  llvm::Value* active = k_.mask();
  for (uint8_t c = 0; c < 4; ++c) {
    if (!((dst.mask >> c) & 1u)) continue;
    llvm::AllocaInst* target = dst.file == RegFile::Temp ? temp(dst.index, c) : o0_[c];
    llvm::Value* old = k_.builder.CreateLoad(k_.vi32, target);
    k_.builder.CreateStore(k_.builder.CreateSelect(active, values[c], old), target);
    // values[c] may differ from the slot in inactive lanes, so this entry must be dropped or
    // replaced before the mask grows.
    if (dst.file == RegFile::Temp) known_[4 * uint32_t{dst.index} + c] = values[c];
  }
}

void Registers::storeOutputs() {
  const KernelParameter outputs[4] = {KernelParameter::OutputX, KernelParameter::OutputY, KernelParameter::OutputZ,
                                      KernelParameter::OutputW};
  for (size_t c = 0; c < 4; ++c) {
    llvm::Value* lanes = k_.builder.CreateBitCast(k_.argument(outputs[c]), k_.vi32->getPointerTo());
    k_.builder.CreateAlignedStore(k_.builder.CreateLoad(k_.vi32, o0_[c]), lanes, llvm::Align(4));
  }
}

KnownValues Registers::without(const KnownValues& known, const TempSet& written) {
  KnownValues kept;
  for (const auto& [key, value] : known) {
    if (!written[key]) kept.emplace(key, value);
  }
  return kept;
}

}  // namespace brook::il::jit
