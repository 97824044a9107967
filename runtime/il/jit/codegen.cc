// Code generation.
//
// The generated function runs one group of `lanes` elements in lock step,
// the way the executor runs a batch: every register component is a vector
// of `lanes` 32-bit values, computed for all lanes, and stored only into the
// lanes of the execution mask. Registers, the mask and the per-element
// instruction counts live in allocas, which SROA turns into SSA values.
//
// Calls are expanded in place (the validator rules out recursion), so the
// program becomes one function and LLVM sees every register access.
// Structured control flow maps onto basic blocks with the executor's masks:
// an if/else/endif computes the mask of each side and branches past a side
// no lane takes; a loop repeats while any lane is left in it; break_* moves
// lanes out of the loop's mask. Whenever a mask runs empty the code jumps to
// the end of the innermost block, exactly where the executor jumps.
//
// Values: besides the masked store, the code generator remembers the value
// last computed for each temp component, which holds in every lane of the
// current mask. While the mask only shrinks (into a then-branch, past a
// break) those values stay valid; where paths join, the values from before
// the block are kept for the components the block does not write. Reads
// use them directly, so a literal moved into a register and tested right
// away folds to a constant, and a branch on it disappears.
//
// Budget: the executor charges every instruction to the lanes active when it
// runs. The mask only changes at control instructions, so the instructions
// since the last change are one compile-time count, added to the counts of
// the active lanes just before the mask changes or code paths join. Counts
// are compared with the budget on every loop back edge (so a runaway element
// is caught within one iteration) and at endmain; as counts only grow, the
// outcome is the executor's: BudgetExceeded exactly when some element runs
// more instructions than the budget. Between two comparisons a count grows
// by at most the size of the generated code, which kMaxNativeBudget leaves
// room for in 32 bits.
#include "runtime/il/jit/codegen.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <map>
#include <vector>

#include <llvm/IR/BasicBlock.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Intrinsics.h>
#include <llvm/IR/Module.h>

#include "runtime/il/bindings.h"
#include "runtime/il/jit/compiled_program.h"
#include "runtime/il/opcodes.h"

namespace brook::il::jit {

namespace {

// Index of the endmain or ret that closes the region starting at `pc`.
uint32_t regionEnd(const Program& program, uint32_t pc) {
  while (program.code[pc].op != Opcode::EndMain && program.code[pc].op != Opcode::Ret) ++pc;
  return pc;
}

uint32_t expandedSize(const Program& program, uint32_t start, std::map<uint32_t, uint32_t>& memo) {
  if (const auto it = memo.find(start); it != memo.end()) return it->second;
  const uint32_t end = regionEnd(program, start);
  uint64_t size = end - start + 1;
  for (uint32_t pc = start; pc < end && size <= kMaxInlinedInstructions; ++pc) {
    if (program.code[pc].op == Opcode::Call) size += expandedSize(program, program.code[pc].target + 1, memo);
  }
  const auto result = static_cast<uint32_t>(std::min<uint64_t>(size, kMaxInlinedInstructions + 1));
  memo[start] = result;
  return result;
}

// Temp components, bit 4 * index + component.
using TempSet = std::bitset<4 * kMaxTemps>;

class KernelBuilder {
 public:
  KernelBuilder(const Program& program, uint32_t lanes, uint32_t defaultNaN, bool smallResources,
                llvm::Module& module)
      : program_(program),
        lanes_(lanes),
        defaultNaN_(defaultNaN),
        smallResources_(smallResources),
        module_(module),
        context_(module.getContext()),
        builder_(context_),
        entry_(context_),
        i1_(llvm::Type::getInt1Ty(context_)),
        i8_(llvm::Type::getInt8Ty(context_)),
        i32_(llvm::Type::getInt32Ty(context_)),
        i64_(llvm::Type::getInt64Ty(context_)),
        f32_(llvm::Type::getFloatTy(context_)),
        vi32_(llvm::FixedVectorType::get(i32_, lanes)),
        vf32_(llvm::FixedVectorType::get(f32_, lanes)),
        vf64_(llvm::FixedVectorType::get(llvm::Type::getDoubleTy(context_), lanes)),
        vi64_(llvm::FixedVectorType::get(i64_, lanes)),
        vmask_(llvm::FixedVectorType::get(i1_, lanes)) {}

  void build(const std::string& name);

 private:
  // An if/else/endif or whileloop/endloop block open in the current region.
  struct Block {
    bool loop = false;
    llvm::AllocaInst* parent = nullptr;  // the mask when the block was entered
    // if: lanes that took the then-branch; loop: lanes that broke out.
    llvm::AllocaInst* lanes = nullptr;
    llvm::BasicBlock* elseBlock = nullptr;  // if with an else: where the else starts
    llvm::BasicBlock* join = nullptr;       // if: its endif; loop: its endloop
    llvm::BasicBlock* skip = nullptr;       // where an emptied mask continues
    llvm::BasicBlock* header = nullptr;     // loop: the first block of the body
    uint32_t opener = 0;                    // the if_* or whileloop instruction
    // Known values that hold again where the block's paths join.
    std::map<uint32_t, llvm::Value*> known;
  };
  using Known = std::map<uint32_t, llvm::Value*>;

  // Temp components written by instructions [from, to), callees included.
  TempSet writes(uint32_t from, uint32_t to);
  static Known without(const Known& known, const TempSet& written) {
    Known kept;
    for (const auto& [key, value] : known) {
      if (!written[key]) kept.emplace(key, value);
    }
    return kept;
  }

  // Emits the instructions from `pc` to the region's endmain or ret, calls
  // expanded.
  void emitRegion(uint32_t pc);
  void emitAlu(const Instruction& in);
  void emitSample(const Instruction& in);
  llvm::Value* aluComponent(const Instruction& in, size_t c);
  // The result of a float add or mul `result` of x and y with the NaN the
  // host's own instruction gives (LLVM leaves NaN bits open, and folds
  // negations into the operation): the first NaN operand made quiet, else
  // the host's default NaN for an invalid operation.
  llvm::Value* withHostNaNs(llvm::Value* x, llvm::Value* y, llvm::Value* result);

  llvm::Value* fetch(const SrcOperand& src, size_t c, SourceType type);
  void storeMasked(const DstOperand& dst, const std::array<llvm::Value*, 4>& values);
  llvm::Value* nonZeroLanes(const SrcOperand& src);

  llvm::AllocaInst* slot(llvm::Type* type, const char* name);
  llvm::AllocaInst* temp(uint32_t index, uint8_t component);
  llvm::Value* constant(uint32_t index, uint8_t component);

  struct ResourceValues {
    llvm::Value* data = nullptr;
    llvm::Value* width = nullptr;
    llvm::Value* height = nullptr;
    llvm::Value* rowPitch = nullptr;
  };
  const ResourceValues& resource(uint32_t id);
  llvm::Value* texelIndex(llvm::Value* coord, llvm::Value* size);
  llvm::Value* smallTexelIndex(llvm::Value* coord, llvm::Value* size);

  llvm::Value* mask() { return builder_.CreateLoad(vmask_, mask_); }
  void setMask(llvm::Value* value) { builder_.CreateStore(value, mask_); }
  llvm::Value* any(llvm::Value* lanes) {
    return builder_.CreateICmpNE(builder_.CreateBitCast(lanes, builder_.getIntNTy(lanes_)),
                                 builder_.getIntN(lanes_, 0));
  }
  llvm::Value* andNot(llvm::Value* a, llvm::Value* b) { return builder_.CreateAnd(a, builder_.CreateNot(b)); }
  llvm::Constant* splat(uint32_t value) { return llvm::ConstantInt::get(vi32_, value); }
  static bool isAllOnes(llvm::Value* value) {
    return llvm::isa<llvm::Constant>(value) && llvm::cast<llvm::Constant>(value)->isAllOnesValue();
  }
  llvm::BasicBlock* newBlock(const char* name) { return llvm::BasicBlock::Create(context_, name, function_); }
  // Continues in a new block when `lanes` has an active lane, else at `otherwise`.
  void continueIfAny(llvm::Value* lanes, llvm::BasicBlock* otherwise);

  // Adds the pending instruction count to the active lanes.
  void charge();
  // Leaves with status 1 when some lane has exceeded the budget.
  void checkBudget();

  const Program& program_;
  const uint32_t lanes_;
  const uint32_t defaultNaN_;
  const bool smallResources_;  // every resource is a small one (codegen.h)
  llvm::Module& module_;
  llvm::LLVMContext& context_;
  llvm::IRBuilder<> builder_;
  llvm::IRBuilder<> entry_;  // appends to the entry block: allocas and values loaded once
  llvm::Type* i1_;
  llvm::Type* i8_;
  llvm::Type* i32_;
  llvm::Type* i64_;
  llvm::Type* f32_;
  llvm::FixedVectorType* vi32_;
  llvm::FixedVectorType* vf32_;
  llvm::FixedVectorType* vf64_;
  llvm::FixedVectorType* vi64_;
  llvm::FixedVectorType* vmask_;

  llvm::Function* function_ = nullptr;
  llvm::Value* vx_ = nullptr;
  llvm::Value* vy_ = nullptr;
  std::array<llvm::Value*, 4> outputs_{};
  llvm::Value* cb0_ = nullptr;
  llvm::Value* resources_ = nullptr;
  llvm::Value* budget_ = nullptr;

  llvm::AllocaInst* mask_ = nullptr;
  llvm::AllocaInst* counts_ = nullptr;
  std::array<llvm::AllocaInst*, 4> o0_{};
  std::array<llvm::Value*, 2> input_{};
  std::map<uint32_t, llvm::AllocaInst*> temps_;
  std::map<uint32_t, llvm::Value*> constants_;
  std::map<uint32_t, ResourceValues> resourceValues_;
  // The value of a temp component in every lane of the current mask.
  Known known_;
  std::map<uint32_t, TempSet> functionWrites_;  // by the function's first instruction
  llvm::BasicBlock* exceeded_ = nullptr;
  uint32_t pending_ = 0;  // instructions run since the counts were last charged
};

void KernelBuilder::build(const std::string& name) {
  llvm::Type* ptr32 = i32_->getPointerTo();
  llvm::Type* params[] = {ptr32, ptr32, ptr32, ptr32, ptr32, ptr32, ptr32, i8_->getPointerTo(), i32_, i32_};
  auto* type = llvm::FunctionType::get(i32_, params, false);
  function_ = llvm::Function::Create(type, llvm::Function::ExternalLinkage, name, module_);
  function_->addFnAttr(llvm::Attribute::NoUnwind);
  for (unsigned a = 0; a < 8; ++a) function_->addParamAttr(a, llvm::Attribute::NoAlias);
  for (unsigned a : {0u, 1u, 6u, 7u}) function_->addParamAttr(a, llvm::Attribute::ReadOnly);
  vx_ = function_->getArg(0);
  vy_ = function_->getArg(1);
  for (unsigned c = 0; c < 4; ++c) outputs_[c] = function_->getArg(2 + c);
  cb0_ = function_->getArg(6);
  resources_ = function_->getArg(7);
  llvm::Value* active = function_->getArg(8);
  budget_ = function_->getArg(9);

  llvm::BasicBlock* entry = newBlock("entry");
  entry_.SetInsertPoint(entry);
  llvm::BasicBlock* body = newBlock("main");
  builder_.SetInsertPoint(body);

  mask_ = slot(vmask_, "mask");
  std::vector<llvm::Constant*> laneIds;
  for (uint32_t i = 0; i < lanes_; ++i) laneIds.push_back(llvm::ConstantInt::get(i32_, i));
  entry_.CreateStore(entry_.CreateICmpULT(llvm::ConstantVector::get(laneIds), entry_.CreateVectorSplat(lanes_, active)),
                     mask_);
  counts_ = slot(vi32_, "counts");
  entry_.CreateStore(splat(0), counts_);
  for (size_t c = 0; c < 4; ++c) {
    o0_[c] = slot(vi32_, "o0");
    entry_.CreateStore(splat(0), o0_[c]);
  }
  if (program_.usesInput) {
    input_[0] = entry_.CreateAlignedLoad(vi32_, entry_.CreateBitCast(vx_, vi32_->getPointerTo()), llvm::Align(4));
    input_[1] = entry_.CreateAlignedLoad(vi32_, entry_.CreateBitCast(vy_, vi32_->getPointerTo()), llvm::Align(4));
  }

  exceeded_ = newBlock("budget_exceeded");
  llvm::IRBuilder<>(exceeded_).CreateRet(llvm::ConstantInt::get(i32_, 1));

  emitRegion(0);
  entry_.CreateBr(body);
}

llvm::AllocaInst* KernelBuilder::slot(llvm::Type* type, const char* name) {
  return entry_.CreateAlloca(type, nullptr, name);
}

llvm::AllocaInst* KernelBuilder::temp(uint32_t index, uint8_t component) {
  const uint32_t key = 4 * index + component;
  auto [it, inserted] = temps_.emplace(key, nullptr);
  if (inserted) {
    // Every element starts with zeroed temporaries.
    it->second = slot(vi32_, "r");
    entry_.CreateStore(splat(0), it->second);
  }
  return it->second;
}

llvm::Value* KernelBuilder::constant(uint32_t index, uint8_t component) {
  const uint32_t key = 4 * index + component;
  auto [it, inserted] = constants_.emplace(key, nullptr);
  if (inserted) {
    llvm::Value* address = entry_.CreateConstInBoundsGEP1_64(i32_, cb0_, key);
    it->second = entry_.CreateVectorSplat(lanes_, entry_.CreateAlignedLoad(i32_, address, llvm::Align(4)));
  }
  return it->second;
}

const KernelBuilder::ResourceValues& KernelBuilder::resource(uint32_t id) {
  auto [it, inserted] = resourceValues_.emplace(id, ResourceValues{});
  if (inserted) {
    llvm::Value* base = entry_.CreateConstInBoundsGEP1_64(i8_, resources_, uint64_t{id} * sizeof(Resource));
    const auto field = [&](size_t offset, llvm::Type* type) {
      llvm::Value* address = entry_.CreateConstInBoundsGEP1_64(i8_, base, offset);
      return entry_.CreateAlignedLoad(type, entry_.CreateBitCast(address, type->getPointerTo()),
                                      llvm::Align(alignof(uint32_t)));
    };
    ResourceValues& r = it->second;
    r.data = field(offsetof(Resource, data), i32_->getPointerTo());
    r.width = field(offsetof(Resource, width), i32_);
    r.height = field(offsetof(Resource, height), i32_);
    r.rowPitch = field(offsetof(Resource, rowPitch), i32_);
  }
  return it->second;
}

llvm::Value* KernelBuilder::fetch(const SrcOperand& src, size_t c, SourceType type) {
  const uint8_t comp = src.swizzle[c];
  llvm::Value* value = nullptr;
  switch (src.file) {
    case RegFile::Temp: {
      const auto it = known_.find(4 * uint32_t{src.index} + comp);
      value = it != known_.end() ? it->second : builder_.CreateLoad(vi32_, temp(src.index, comp));
      break;
    }
    case RegFile::Literal: value = splat(program_.literalValues[src.index][comp]); break;
    case RegFile::Constant: value = constant(src.index, comp); break;
    // v0.zw read 0.
    case RegFile::Input: value = comp < 2 ? input_[comp] : splat(0); break;
    case RegFile::Output: value = splat(0); break;  // not readable; the validator rejects it
  }
  if ((src.negate >> c) & 1u) {
    value = type == SourceType::Int ? builder_.CreateSub(splat(0), value) : builder_.CreateXor(value, splat(0x80000000u));
  }
  return value;
}

void KernelBuilder::storeMasked(const DstOperand& dst, const std::array<llvm::Value*, 4>& values) {
  // All components are computed before any is stored, so a destination may
  // also be a source.
  llvm::Value* active = mask();
  for (uint8_t c = 0; c < 4; ++c) {
    if (!((dst.mask >> c) & 1u)) continue;
    llvm::AllocaInst* target = dst.file == RegFile::Temp ? temp(dst.index, c) : o0_[c];
    llvm::Value* old = builder_.CreateLoad(vi32_, target);
    builder_.CreateStore(builder_.CreateSelect(active, values[c], old), target);
    if (dst.file == RegFile::Temp) known_[4 * uint32_t{dst.index} + c] = values[c];
  }
}

TempSet KernelBuilder::writes(uint32_t from, uint32_t to) {
  TempSet written;
  for (uint32_t pc = from; pc < to; ++pc) {
    const Instruction& in = program_.code[pc];
    if (opcodeInfo(in.op).dstCount == 1 && in.dst.file == RegFile::Temp) {
      for (uint32_t c = 0; c < 4; ++c) {
        if ((in.dst.mask >> c) & 1u) written.set(4 * uint32_t{in.dst.index} + c);
      }
    }
    if (in.op == Opcode::Call) {
      const uint32_t start = in.target + 1;
      if (!functionWrites_.contains(start)) functionWrites_[start] = writes(start, regionEnd(program_, start));
      written |= functionWrites_[start];
    }
  }
  return written;
}

llvm::Value* KernelBuilder::nonZeroLanes(const SrcOperand& src) {
  return builder_.CreateICmpNE(fetch(src, 0, SourceType::Int), splat(0));
}

void KernelBuilder::continueIfAny(llvm::Value* lanes, llvm::BasicBlock* otherwise) {
  llvm::BasicBlock* next = newBlock("cont");
  builder_.CreateCondBr(any(lanes), next, otherwise);
  builder_.SetInsertPoint(next);
}

void KernelBuilder::charge() {
  if (pending_ == 0) return;
  llvm::Value* added = builder_.CreateSelect(mask(), splat(pending_), splat(0));
  builder_.CreateStore(builder_.CreateAdd(builder_.CreateLoad(vi32_, counts_), added), counts_);
  pending_ = 0;
}

void KernelBuilder::checkBudget() {
  llvm::Value* over = builder_.CreateICmpUGT(builder_.CreateLoad(vi32_, counts_),
                                             builder_.CreateVectorSplat(lanes_, budget_));
  llvm::BasicBlock* next = newBlock("within_budget");
  builder_.CreateCondBr(any(over), exceeded_, next);
  builder_.SetInsertPoint(next);
}

llvm::Value* KernelBuilder::aluComponent(const Instruction& in, size_t c) {
  const OpcodeInfo& info = opcodeInfo(in.op);
  llvm::IRBuilder<>& b = builder_;
  llvm::Value* x = fetch(in.src[0], c, info.sourceType);
  llvm::Value* y = info.srcCount > 1 ? fetch(in.src[1], c, info.sourceType) : nullptr;
  llvm::Value* z = info.srcCount > 2 ? fetch(in.src[2], c, info.sourceType) : nullptr;
  const auto asFloat = [&](llvm::Value* v) { return b.CreateBitCast(v, vf32_); };
  const auto asBits = [&](llvm::Value* v) { return b.CreateBitCast(v, vi32_); };
  const auto truth = [&](llvm::Value* condition) { return b.CreateSExt(condition, vi32_); };
  const auto shiftCount = [&](llvm::Value* v) { return b.CreateAnd(v, splat(31)); };
  switch (in.op) {
    case Opcode::Mov: return x;
    case Opcode::Add: return withHostNaNs(x, y, asBits(b.CreateFAdd(asFloat(x), asFloat(y))));
    case Opcode::Mul: return withHostNaNs(x, y, asBits(b.CreateFMul(asFloat(x), asFloat(y))));
    case Opcode::Itof: return asBits(b.CreateSIToFP(x, vf32_));
    case Opcode::Ftoi: {
      // Out-of-range conversions are poison in LLVM, so the lanes that
      // saturate or are NaN convert 0 and are replaced afterwards.
      llvm::Value* value = asFloat(x);
      llvm::Value* nan = b.CreateFCmpUNO(value, value);
      llvm::Value* high = b.CreateFCmpOGE(value, llvm::ConstantFP::get(vf32_, 2147483648.0));
      llvm::Value* low = b.CreateFCmpOLT(value, llvm::ConstantFP::get(vf32_, -2147483648.0));
      llvm::Value* special = b.CreateOr(nan, b.CreateOr(high, low));
      llvm::Value* safe = b.CreateSelect(special, llvm::ConstantFP::get(vf32_, 0.0), value);
      llvm::Value* result = b.CreateFPToSI(safe, vi32_);
      result = b.CreateSelect(high, splat(0x7FFFFFFFu), result);
      result = b.CreateSelect(low, splat(0x80000000u), result);
      return b.CreateSelect(nan, splat(0), result);
    }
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
      llvm::Value* divisor = b.CreateSelect(zero, splat(1), y);
      llvm::Value* quotient = b.CreateFDiv(b.CreateUIToFP(x, vf64_), b.CreateUIToFP(divisor, vf64_));
      return b.CreateSelect(zero, splat(0xFFFFFFFFu), b.CreateFPToUI(quotient, vi32_));
    }
    case Opcode::Ixor: return b.CreateXor(x, y);
    case Opcode::And: return b.CreateAnd(x, y);
    case Opcode::Ior: return b.CreateOr(x, y);
    case Opcode::Ishl: return b.CreateShl(x, shiftCount(y));
    case Opcode::Ishr: return b.CreateAShr(x, shiftCount(y));
    case Opcode::Ushr: return b.CreateLShr(x, shiftCount(y));
    case Opcode::Ieq: return truth(b.CreateICmpEQ(x, y));
    case Opcode::Ine: return truth(b.CreateICmpNE(x, y));
    case Opcode::Ige: return truth(b.CreateICmpSGE(x, y));
    case Opcode::Ilt: return truth(b.CreateICmpSLT(x, y));
    case Opcode::CmovLogical: return b.CreateSelect(b.CreateICmpNE(x, splat(0)), y, z);
    default: return splat(0);  // not an ALU opcode
  }
}

llvm::Value* KernelBuilder::withHostNaNs(llvm::Value* x, llvm::Value* y, llvm::Value* result) {
  llvm::IRBuilder<>& b = builder_;
  const auto isNaN = [&](llvm::Value* bits) {
    llvm::Value* value = b.CreateBitCast(bits, vf32_);
    return b.CreateFCmpUNO(value, value);
  };
  llvm::Value* quiet = splat(0x00400000u);
  llvm::Value* fixed = b.CreateSelect(isNaN(result), splat(defaultNaN_), result);
  fixed = b.CreateSelect(isNaN(y), b.CreateOr(y, quiet), fixed);
  return b.CreateSelect(isNaN(x), b.CreateOr(x, quiet), fixed);
}

void KernelBuilder::emitAlu(const Instruction& in) {
  std::array<llvm::Value*, 4> values{};
  for (uint8_t c = 0; c < 4; ++c) {
    if ((in.dst.mask >> c) & 1u) values[c] = aluComponent(in, c);
  }
  storeMasked(in.dst, values);
}

// floor(coord) clamped to [0, size-1], NaN going to 0, as sampler.h does.
llvm::Value* KernelBuilder::texelIndex(llvm::Value* coordBits, llvm::Value* size) {
  llvm::IRBuilder<>& b = builder_;
  llvm::Value* coord = b.CreateBitCast(coordBits, vf32_);
  llvm::Value* sizeFloat = b.CreateVectorSplat(lanes_, b.CreateUIToFP(size, f32_));
  llvm::Value* last = b.CreateVectorSplat(lanes_, b.CreateSub(size, b.getInt32(1)));
  llvm::Value* atLeastOne = b.CreateFCmpOGE(coord, llvm::ConstantFP::get(vf32_, 1.0));
  llvm::Value* pastEnd = b.CreateFCmpOGE(coord, sizeFloat);
  // Lanes in [1, size) convert exactly; the others convert 1 and are replaced.
  llvm::Value* inRange = b.CreateAnd(atLeastOne, b.CreateNot(pastEnd));
  llvm::Value* safe = b.CreateSelect(inRange, coord, llvm::ConstantFP::get(vf32_, 1.0));
  llvm::Value* index = b.CreateBinaryIntrinsic(llvm::Intrinsic::umin, b.CreateFPToUI(safe, vi32_), last);
  index = b.CreateSelect(pastEnd, last, index);
  return b.CreateSelect(atLeastOne, index, splat(0));
}

// The same for a size of at most kSmallResourceExtent, where size - 1 is an
// exact float and every index converts as a signed integer.
llvm::Value* KernelBuilder::smallTexelIndex(llvm::Value* coordBits, llvm::Value* size) {
  llvm::IRBuilder<>& b = builder_;
  llvm::Value* coord = b.CreateBitCast(coordBits, vf32_);
  llvm::Value* lastFloat = b.CreateVectorSplat(lanes_, b.CreateUIToFP(b.CreateSub(size, b.getInt32(1)), f32_));
  // Below 1 and NaN read index 0; from size - 1 on, the last index.
  llvm::Value* atLeastOne = b.CreateFCmpOGE(coord, llvm::ConstantFP::get(vf32_, 1.0));
  llvm::Value* low = b.CreateSelect(atLeastOne, coord, llvm::ConstantFP::get(vf32_, 0.0));
  llvm::Value* clamped = b.CreateSelect(b.CreateFCmpOLT(low, lastFloat), low, lastFloat);
  return b.CreateFPToSI(clamped, vi32_);
}

void KernelBuilder::emitSample(const Instruction& in) {
  llvm::IRBuilder<>& b = builder_;
  const ResourceValues& r = resource(in.id);
  if (smallResources_) {
    llvm::Value* x = smallTexelIndex(fetch(in.src[0], 0, SourceType::Float), r.width);
    llvm::Value* y = smallTexelIndex(fetch(in.src[0], 1, SourceType::Float), r.height);
    llvm::Value* element = b.CreateAdd(b.CreateMul(y, b.CreateVectorSplat(lanes_, r.rowPitch)), x);
    llvm::Value* addresses = b.CreateInBoundsGEP(i32_, r.data, element);
    llvm::Value* texel = b.CreateMaskedGather(vi32_, addresses, llvm::Align(4), llvm::ConstantInt::getTrue(vmask_),
                                              llvm::PoisonValue::get(vi32_));
    storeMasked(in.dst, {texel, splat(0), splat(0), splat(0)});
    return;
  }
  llvm::Value* x = texelIndex(fetch(in.src[0], 0, SourceType::Float), r.width);
  llvm::Value* y = texelIndex(fetch(in.src[0], 1, SourceType::Float), r.height);
  // Every lane reads, active or not; the clamped indices keep each read
  // inside the resource.
  llvm::Value* element = b.CreateAdd(b.CreateMul(b.CreateZExt(y, vi64_), b.CreateVectorSplat(lanes_, b.CreateZExt(r.rowPitch, i64_))),
                                     b.CreateZExt(x, vi64_));
  llvm::Value* addresses = b.CreateInBoundsGEP(i32_, r.data, element);
  llvm::Value* all = llvm::ConstantInt::getTrue(vmask_);
  llvm::Value* texel = b.CreateMaskedGather(vi32_, addresses, llvm::Align(4), all, llvm::PoisonValue::get(vi32_));
  storeMasked(in.dst, {texel, splat(0), splat(0), splat(0)});
}

void KernelBuilder::emitRegion(uint32_t pc) {
  std::vector<Block> blocks;
  const auto innermostLoop = [&]() -> Block* {
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      if (it->loop) return &*it;
    }
    return nullptr;
  };
  for (;; ++pc) {
    const Instruction& in = program_.code[pc];
    ++pending_;
    switch (in.op) {
      case Opcode::SampleResource: emitSample(in); break;
      case Opcode::IfLogicalNz:
      case Opcode::IfLogicalZ: {
        charge();
        llvm::Value* condition = nonZeroLanes(in.src[0]);
        if (in.op == Opcode::IfLogicalZ) condition = builder_.CreateNot(condition);
        llvm::Value* current = mask();
        llvm::Value* taken = builder_.CreateAnd(condition, current);
        // A condition that folded to true in every lane keeps the mask.
        const bool allTaken = isAllOnes(condition);
        if (allTaken) taken = current;
        Block block;
        block.opener = pc;
        block.known = known_;
        block.parent = slot(vmask_, "if_parent");
        block.lanes = slot(vmask_, "if_taken");
        builder_.CreateStore(current, block.parent);
        builder_.CreateStore(taken, block.lanes);
        block.join = newBlock("endif");
        if (program_.code[in.target].op == Opcode::Else) block.elseBlock = newBlock("else");
        block.skip = block.elseBlock != nullptr ? block.elseBlock : block.join;
        if (!allTaken) {
          setMask(taken);
          continueIfAny(taken, block.skip);
        }
        blocks.push_back(block);
        break;
      }
      case Opcode::Else: {
        charge();
        Block& block = blocks.back();
        builder_.CreateBr(block.elseBlock);
        builder_.SetInsertPoint(block.elseBlock);
        llvm::Value* other = andNot(builder_.CreateLoad(vmask_, block.parent), builder_.CreateLoad(vmask_, block.lanes));
        setMask(other);
        known_ = without(block.known, writes(block.opener + 1, pc));
        block.skip = block.join;
        continueIfAny(other, block.join);
        break;
      }
      case Opcode::EndIf: {
        charge();
        const Block block = blocks.back();
        blocks.pop_back();
        builder_.CreateBr(block.join);
        builder_.SetInsertPoint(block.join);
        known_ = without(block.known, writes(block.opener + 1, pc));
        llvm::Value* back = builder_.CreateLoad(vmask_, block.parent);
        // Back to the parent's lanes, less those that have left the loop.
        // Without an enclosing loop nothing has left, and the parent's mask
        // is not empty.
        if (Block* loop = innermostLoop()) {
          back = andNot(back, builder_.CreateLoad(vmask_, loop->lanes));
          setMask(back);
          continueIfAny(back, blocks.back().skip);
        } else {
          setMask(back);
        }
        break;
      }
      case Opcode::WhileLoop: {
        charge();
        Block block;
        block.loop = true;
        block.opener = pc;
        // Only what no iteration changes is known inside and after the loop.
        block.known = without(known_, writes(pc + 1, in.target));
        known_ = block.known;
        block.parent = slot(vmask_, "loop_parent");
        block.lanes = slot(vmask_, "loop_broken");
        builder_.CreateStore(mask(), block.parent);
        builder_.CreateStore(llvm::ConstantInt::getFalse(vmask_), block.lanes);
        block.header = newBlock("loop");
        block.join = newBlock("endloop");
        block.skip = block.join;
        builder_.CreateBr(block.header);
        builder_.SetInsertPoint(block.header);
        blocks.push_back(block);
        break;
      }
      case Opcode::BreakLogicalZ:
      case Opcode::BreakLogicalNz: {
        charge();
        llvm::Value* condition = nonZeroLanes(in.src[0]);
        if (in.op == Opcode::BreakLogicalZ) condition = builder_.CreateNot(condition);
        if (llvm::isa<llvm::Constant>(condition) && llvm::cast<llvm::Constant>(condition)->isNullValue()) break;
        llvm::Value* current = mask();
        llvm::Value* leaving = builder_.CreateAnd(condition, current);
        Block* loop = innermostLoop();
        builder_.CreateStore(builder_.CreateOr(builder_.CreateLoad(vmask_, loop->lanes), leaving), loop->lanes);
        llvm::Value* staying = andNot(current, leaving);
        setMask(staying);
        continueIfAny(staying, blocks.back().skip);
        break;
      }
      case Opcode::EndLoop: {
        charge();
        const Block block = blocks.back();
        blocks.pop_back();
        builder_.CreateBr(block.join);
        builder_.SetInsertPoint(block.join);
        llvm::Value* entered = builder_.CreateLoad(vmask_, block.parent);
        llvm::Value* remaining = andNot(entered, builder_.CreateLoad(vmask_, block.lanes));
        llvm::BasicBlock* again = newBlock("loop_again");
        llvm::BasicBlock* done = newBlock("loop_done");
        builder_.CreateCondBr(any(remaining), again, done);
        builder_.SetInsertPoint(again);
        setMask(remaining);
        checkBudget();
        builder_.CreateBr(block.header);
        builder_.SetInsertPoint(done);
        setMask(entered);
        known_ = block.known;
        break;
      }
      case Opcode::Call: emitRegion(in.target + 1); break;
      case Opcode::Ret: return;
      case Opcode::EndMain: {
        charge();
        checkBudget();
        for (size_t c = 0; c < 4; ++c) {
          builder_.CreateAlignedStore(builder_.CreateLoad(vi32_, o0_[c]),
                                      builder_.CreateBitCast(outputs_[c], vi32_->getPointerTo()), llvm::Align(4));
        }
        builder_.CreateRet(builder_.getInt32(0));
        return;
      }
      case Opcode::Func:
      case Opcode::End: return;  // never reached: regions end at endmain or ret
      default: emitAlu(in); break;
    }
  }
}

}  // namespace

uint32_t inlinedSize(const Program& program) {
  std::map<uint32_t, uint32_t> memo;
  return expandedSize(program, 0, memo);
}

std::optional<std::string> generateKernel(const Program& program, uint32_t lanes, uint32_t defaultNaN,
                                          bool smallResources, const std::string& name, llvm::Module& module) {
  if (program.code.empty()) return "the program is empty";
  if (inlinedSize(program) > kMaxInlinedInstructions) {
    return "calls expand the program beyond " + std::to_string(kMaxInlinedInstructions) + " instructions";
  }
  KernelBuilder(program, lanes, defaultNaN, smallResources, module).build(name);
  return std::nullopt;
}

}  // namespace brook::il::jit
