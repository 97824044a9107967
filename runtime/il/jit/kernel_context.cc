/*
 * Opens a kernel with two blocks, one for allocas and values loaded once and one for the program's
 * code, and gives the mask its first value. The entry block has no terminator until closeEntry()
 * adds the jump.
 */
#include "runtime/il/jit/kernel_context.h"

#include <vector>

namespace brook::il::jit {

KernelContext::KernelContext(llvm::Function& function, uint32_t laneCount)
    : context(function.getContext()),
      lanes(laneCount),
      builder(context),
      entry(context),
      i1(llvm::Type::getInt1Ty(context)),
      i8(llvm::Type::getInt8Ty(context)),
      i32(llvm::Type::getInt32Ty(context)),
      i64(llvm::Type::getInt64Ty(context)),
      f32(llvm::Type::getFloatTy(context)),
      vi32(llvm::FixedVectorType::get(i32, laneCount)),
      vf32(llvm::FixedVectorType::get(f32, laneCount)),
      vf64(llvm::FixedVectorType::get(llvm::Type::getDoubleTy(context), laneCount)),
      vi64(llvm::FixedVectorType::get(i64, laneCount)),
      vmask(llvm::FixedVectorType::get(i1, laneCount)),
      function_(function) {
  entry.SetInsertPoint(newBlock("entry"));
  body_ = newBlock("main");
  builder.SetInsertPoint(body_);

  mask_ = slot(vmask, "mask");
  // Lane numbers 0, 1, 2, ... are compared with the active count: 3 active of 4 lanes gives 1, 1,
  // 1, 0.
  std::vector<llvm::Constant*> laneIds;
  for (uint32_t i = 0; i < lanes; ++i) laneIds.push_back(llvm::ConstantInt::get(i32, i));
  llvm::Value* active = argument(KernelParameter::ActiveLanes);
  entry.CreateStore(entry.CreateICmpULT(llvm::ConstantVector::get(laneIds), entry.CreateVectorSplat(lanes, active)),
                    mask_);
}

}  // namespace brook::il::jit
