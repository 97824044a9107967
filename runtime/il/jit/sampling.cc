/*
 * Turns a sample instruction into IR that converts float coordinates to texel indices and gathers
 * one 32-bit texel per lane. emit takes the resource's fields from resource(), fetches u and v
 * through the registers, clamps each to an index and hands the gathered texels to storeMasked.
 * smallResources_ chooses between 32-bit and 64-bit element offsets. The fields are cached by id,
 * so several instructions on one resource share their loads.
 */
#include "runtime/il/jit/sampling.h"

#include <cstddef>

#include <llvm/IR/Intrinsics.h>

namespace brook::il::jit {

// The loads go into the entry block even if the first sample sits in a branch, so the cached
// values can be used in any later block. The returned reference survives further insertions, since
// std::map does not move its nodes.
const Sampling::ResourceValues& Sampling::resource(uint32_t id) {
  auto [it, inserted] = resources_.emplace(id, ResourceValues{});
  if (inserted) {
    llvm::IRBuilder<>& entry = k_.entry;
    llvm::Value* base =
        entry.CreateConstInBoundsGEP1_64(k_.i8, k_.argument(KernelParameter::Resources), uint64_t{id} * sizeof(Resource));
    const auto field = [&](size_t offset, llvm::Type* type) {
      llvm::Value* address = entry.CreateConstInBoundsGEP1_64(k_.i8, base, offset);
      return entry.CreateAlignedLoad(type, entry.CreateBitCast(address, type->getPointerTo()),
                                     llvm::Align(alignof(uint32_t)));
    };
    ResourceValues& r = it->second;
    r.data = field(offsetof(Resource, data), k_.i32->getPointerTo());
    r.width = field(offsetof(Resource, width), k_.i32);
    r.height = field(offsetof(Resource, height), k_.i32);
    r.rowPitch = field(offsetof(Resource, rowPitch), k_.i32);
  }
  return it->second;
}

// floor(coord) clamped to [0, size-1], NaN going to 0, as sampler.h does.
llvm::Value* Sampling::texelIndex(llvm::Value* coordBits, llvm::Value* size) {
  llvm::IRBuilder<>& b = k_.builder;
  llvm::Value* coord = b.CreateBitCast(coordBits, k_.vf32);
  llvm::Value* sizeFloat = b.CreateVectorSplat(k_.lanes, b.CreateUIToFP(size, k_.f32));
  llvm::Value* last = b.CreateVectorSplat(k_.lanes, b.CreateSub(size, b.getInt32(1)));
  llvm::Value* atLeastOne = b.CreateFCmpOGE(coord, llvm::ConstantFP::get(k_.vf32, 1.0));
  // Ordered comparisons are false for NaN, so a NaN lane fails both tests and ends at index 0.
  llvm::Value* pastEnd = b.CreateFCmpOGE(coord, sizeFloat);
  // Lanes in [1, size) convert exactly; the others convert 1 and are replaced.
  llvm::Value* inRange = b.CreateAnd(atLeastOne, b.CreateNot(pastEnd));
  // fptoui yields poison for NaN and for values outside uint32, so the replacement has to come
  // before the conversion.
  llvm::Value* safe = b.CreateSelect(inRange, coord, llvm::ConstantFP::get(k_.vf32, 1.0));
  llvm::Value* index = b.CreateBinaryIntrinsic(llvm::Intrinsic::umin, b.CreateFPToUI(safe, k_.vi32), last);
  index = b.CreateSelect(pastEnd, last, index);
  // With size 4, 2.7 gives 2, 9.0 gives 3, and 0.5, -3.0 and NaN give 0.
  return b.CreateSelect(atLeastOne, index, k_.splat(0));
}

// The same for a size of at most kSmallResourceExtent, where size - 1 is an
// exact float and every index converts as a signed integer.
llvm::Value* Sampling::smallTexelIndex(llvm::Value* coordBits, llvm::Value* size) {
  llvm::IRBuilder<>& b = k_.builder;
  llvm::Value* coord = b.CreateBitCast(coordBits, k_.vf32);
  llvm::Value* lastFloat = b.CreateVectorSplat(k_.lanes, b.CreateUIToFP(b.CreateSub(size, b.getInt32(1)), k_.f32));
  // Below 1 and NaN read index 0; from size - 1 on, the last index.
  llvm::Value* atLeastOne = b.CreateFCmpOGE(coord, llvm::ConstantFP::get(k_.vf32, 1.0));
  llvm::Value* low = b.CreateSelect(atLeastOne, coord, llvm::ConstantFP::get(k_.vf32, 0.0));
  // With size 4, lastFloat is 3.0: 2.7 stays and truncates to 2, while 3.5 becomes 3.0.
  llvm::Value* clamped = b.CreateSelect(b.CreateFCmpOLT(low, lastFloat), low, lastFloat);
  return b.CreateFPToSI(clamped, k_.vi32);
}

void Sampling::emit(const Instruction& in) {
  llvm::IRBuilder<>& b = k_.builder;
  const ResourceValues& r = resource(in.id);
  llvm::Value* u = registers_.fetch(in.src[0], 0, SourceType::Float);
  llvm::Value* v = registers_.fetch(in.src[0], 1, SourceType::Float);
  llvm::Value* element = nullptr;
  if (smallResources_) {
    llvm::Value* x = smallTexelIndex(u, r.width);
    llvm::Value* y = smallTexelIndex(v, r.height);
    element = b.CreateAdd(b.CreateMul(y, b.CreateVectorSplat(k_.lanes, r.rowPitch)), x);
  } else {
    llvm::Value* x = texelIndex(u, r.width);
    llvm::Value* y = texelIndex(v, r.height);
    // Widened before multiplying, because row 65536 at a pitch of 65536 is already element 2^32.
    element = b.CreateAdd(b.CreateMul(b.CreateZExt(y, k_.vi64),
                                      b.CreateVectorSplat(k_.lanes, b.CreateZExt(r.rowPitch, k_.i64))),
                          b.CreateZExt(x, k_.vi64));
  }
  // Elements count 32-bit texels: x 2, y 3 at pitch 8 is element 26. GEP sign-extends a 32-bit
  // index, so the small path relies on elements below 2^31.
  llvm::Value* addresses = b.CreateInBoundsGEP(k_.i32, r.data, element);
  llvm::Value* all = llvm::ConstantInt::getTrue(k_.vmask);
  llvm::Value* texel = b.CreateMaskedGather(k_.vi32, addresses, llvm::Align(4), all, llvm::PoisonValue::get(k_.vi32));
  registers_.storeMasked(in.dst, {texel, k_.splat(0), k_.splat(0), k_.splat(0)});
}

}  // namespace brook::il::jit
