// sample_resource in generated code: point sampling as sampler.h defines
// it, one gather per instruction. Every lane reads, active or not; the
// clamped indices keep each read inside the resource.
#pragma once

#include <cstdint>
#include <map>

#include "runtime/il/jit/kernel_context.h"
#include "runtime/il/jit/registers.h"
#include "runtime/il/program.h"

namespace brook::il::jit {

class Sampling {
 public:
  // With `smallResources` every resource bound is a small one
  // (isSmallResource): texel indices then fit 32 bits.
  Sampling(KernelContext& kernel, Registers& registers, bool smallResources)
      : k_(kernel), registers_(registers), smallResources_(smallResources) {}

  // An instruction of OpKind::Sample.
  void emit(const Instruction& in);

 private:
  // A Resource's fields, loaded once in the entry block.
  struct ResourceValues {
    llvm::Value* data = nullptr;
    llvm::Value* width = nullptr;
    llvm::Value* height = nullptr;
    llvm::Value* rowPitch = nullptr;
  };
  const ResourceValues& resource(uint32_t id);
  llvm::Value* texelIndex(llvm::Value* coordBits, llvm::Value* size);
  llvm::Value* smallTexelIndex(llvm::Value* coordBits, llvm::Value* size);

  KernelContext& k_;
  Registers& registers_;
  const bool smallResources_;
  std::map<uint32_t, ResourceValues> resources_;
};

}  // namespace brook::il::jit
