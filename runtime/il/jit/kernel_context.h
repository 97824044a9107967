// What every part of the code generator shares while it builds one kernel:
// the IR builders, the vector types of one group of lanes, the kernel's
// parameters and the execution mask.
//
// Every register component is a vector of `lanes` 32-bit values, computed
// for all lanes and stored only into the lanes of the execution mask. The
// mask, like the registers, lives in an alloca that SROA turns into SSA
// values.
#pragma once

#include <cstdint>

#include <llvm/IR/BasicBlock.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/IRBuilder.h>

#include "runtime/il/jit/kernel_signature.h"

namespace brook::il::jit {

class KernelContext {
 public:
  // `function` has the KernelFunction signature and no blocks yet. The
  // mask starts with the group's active lanes.
  KernelContext(llvm::Function& function, uint32_t laneCount);

  // Ends the entry block with a jump to the code; after the last use of `entry`.
  void closeEntry() { entry.CreateBr(body_); }

  llvm::Value* argument(KernelParameter p) const { return function_.getArg(static_cast<unsigned>(p)); }

  // A variable of the kernel, allocated in the entry block.
  llvm::AllocaInst* slot(llvm::Type* type, const char* name) { return entry.CreateAlloca(type, nullptr, name); }
  llvm::BasicBlock* newBlock(const char* name) { return llvm::BasicBlock::Create(context, name, &function_); }

  llvm::Constant* splat(uint32_t value) { return llvm::ConstantInt::get(vi32, value); }
  // Whether any lane of a mask vector is set.
  llvm::Value* any(llvm::Value* laneMask) {
    return builder.CreateICmpNE(builder.CreateBitCast(laneMask, builder.getIntNTy(lanes)),
                                builder.getIntN(lanes, 0));
  }
  llvm::Value* andNot(llvm::Value* a, llvm::Value* b) { return builder.CreateAnd(a, builder.CreateNot(b)); }
  static bool isAllOnes(llvm::Value* value) {
    return llvm::isa<llvm::Constant>(value) && llvm::cast<llvm::Constant>(value)->isAllOnesValue();
  }

  // The execution mask: the lanes the current instruction is for.
  llvm::Value* mask() { return builder.CreateLoad(vmask, mask_); }
  void setMask(llvm::Value* value) { builder.CreateStore(value, mask_); }

  llvm::LLVMContext& context;
  const uint32_t lanes;
  llvm::IRBuilder<> builder;  // where the program's code goes
  llvm::IRBuilder<> entry;    // appends to the entry block: allocas and values loaded once
  llvm::Type* const i1;
  llvm::Type* const i8;
  llvm::Type* const i32;
  llvm::Type* const i64;
  llvm::Type* const f32;
  llvm::FixedVectorType* const vi32;
  llvm::FixedVectorType* const vf32;
  llvm::FixedVectorType* const vf64;
  llvm::FixedVectorType* const vi64;
  llvm::FixedVectorType* const vmask;

 private:
  llvm::Function& function_;
  llvm::BasicBlock* body_ = nullptr;
  llvm::AllocaInst* mask_ = nullptr;
};

}  // namespace brook::il::jit
