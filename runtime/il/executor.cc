// Execution model.
//
// A batch of up to kBatch elements runs the program in lock step, one
// instruction at a time. Registers are structure-of-arrays (batch_registers.h):
// an ALU instruction is a loop over all lanes of each written component,
// computing every lane, and the store keeps the old value of lanes outside
// the execution mask. Lanes are computed even when masked off, which is why
// every lane operation is total (see lane_ops.h and sampler.h).
//
// Control flow is structured and runs on masks instead of jumps per element:
//  - if_logicalnz / if_logicalz push the current mask and continue with the
//    lanes whose condition holds; else continues with the parent's other
//    lanes; endif pops back to the parent, less any lanes that broke out of
//    the enclosing loop meanwhile.
//  - whileloop pushes the lanes entering the loop; break_* moves lanes out of
//    the loop's mask; endloop jumps back while any lane is left and, once
//    none is, restores the lanes that entered.
//  - call pushes a frame and jumps to the function; ret pops it. The mask is
//    unchanged across a call, since no block may span a function boundary.
// Whenever the mask runs empty the executor jumps straight to the end of the
// innermost block (its else, endif or endloop), so a branch or call no lane
// takes costs nothing. ALU instructions therefore always see a non-empty mask.
//
// The instruction budget is counted as budget.h says: the instructions run
// since the last control instruction are charged to the active lanes, and
// compared with the budget, at every control instruction; a loop always
// passes one, so a runaway element is caught within one iteration.
#include "runtime/il/executor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "runtime/il/alu_table.h"
#include "runtime/il/batch_registers.h"
#include "runtime/il/budget.h"
#include "runtime/il/sampler.h"

namespace brook::il {

namespace {

constexpr uint32_t kNoLoop = UINT32_MAX;

// Masks are converted to and from lane arrays 32 lanes at a time, testing
// each lane against its own bit, so the loops vectorise without per-lane
// variable shifts.
constexpr size_t kWordLanes = 32;
static_assert(kBatch % kWordLanes == 0);
constexpr std::array<uint32_t, kWordLanes> kLaneBit = [] {
  std::array<uint32_t, kWordLanes> bits{};
  for (size_t j = 0; j < kWordLanes; ++j) bits[j] = uint32_t{1} << j;
  return bits;
}();
constexpr uint32_t kStop = UINT32_MAX;

struct ControlEntry {
  LaneBits parent = 0;  // the mask when the block or call was entered
  // if: lanes that took the then-branch. whileloop: lanes that broke out.
  LaneBits lanes = 0;
  // Where to go when the block's mask runs empty: the if's else or endif,
  // the loop's endloop.
  uint32_t skipTarget = 0;
  uint32_t enclosingLoop = kNoLoop;  // loops and calls: the loop to restore afterwards
  uint32_t returnPc = 0;             // calls
};

}  // namespace

struct Executor::Scratch {
  BatchRegisters regs;
  std::vector<ControlEntry> stack;
  alignas(64) uint64_t executed[kBatch];  // instructions charged to each element
};

namespace {

class BatchRun {
 public:
  BatchRun(const Program& program, const Bindings& bindings, BatchRegisters& regs,
           std::vector<ControlEntry>& stack, uint64_t* executed, uint64_t budget)
      : program_(program), bindings_(bindings), regs_(regs), stack_(stack), executed_(executed), budget_(budget) {}

  RunStatus run(size_t n);

 private:
  // The ALU instruction `in` of opcode Op, by its lane function.
  template <Opcode Op>
  void alu(const Instruction& in);

  void sample(const Instruction& in);
  uint32_t control(const Instruction& in, uint32_t pc);

  // The lanes whose condition (component 0 of src) is non-zero.
  LaneBits nonZeroLanes(const SrcOperand& src);
  void setMask(LaneBits mask);
  // Continues after a control instruction at pc under `mask`.
  uint32_t continueWith(LaneBits mask, uint32_t pc);
  bool chargeBudget();

  ControlEntry& push() { return stack_[depth_++]; }
  ControlEntry& top() { return stack_[depth_ - 1]; }
  LaneBits brokenLanes() const { return loop_ == kNoLoop ? 0 : stack_[loop_].lanes; }

  const Program& program_;
  const Bindings& bindings_;
  BatchRegisters& regs_;
  std::vector<ControlEntry>& stack_;
  uint64_t* executed_;
  const uint64_t budget_;

  LaneBits mask_ = 0;
  uint32_t depth_ = 0;
  uint32_t loop_ = kNoLoop;  // stack index of the innermost loop of the current function
  uint64_t pending_ = 0;     // instructions run since the last charge
  uint64_t total_ = 0;       // instructions charged to the batch, an upper bound for every element
};

template <Opcode Op>
void BatchRun::alu(const Instruction& in) {
  constexpr OpcodeInfo info = opcodeInfo(Op);
  static_assert(info.kind == OpKind::Alu && info.dstCount == 1);
  constexpr LaneFunction lane = aluMeaning(Op).lane;
  constexpr SourceType type = info.sourceType;
  for (size_t c = 0; c < 4; ++c) {
    if (!((in.dst.mask >> c) & 1u)) continue;
    uint32_t* __restrict r = regs_.result[c].v;
    const uint32_t* __restrict a = fetch<type>(regs_, program_, bindings_, in.src[0], c, regs_.scratch[0]);
    if constexpr (info.srcCount == 1) {
      for (size_t i = 0; i < kBatch; ++i) r[i] = lane.unary(a[i]);
    } else if constexpr (info.srcCount == 2) {
      if (isUniform(in.src[1])) {
        // A literal or cb0 operand is one value for all lanes; passing it as
        // a scalar lets shifts by a constant count vectorise.
        const uint32_t b = uniformSource<type>(program_, bindings_, in.src[1], c);
        for (size_t i = 0; i < kBatch; ++i) r[i] = lane.binary(a[i], b);
        continue;
      }
      const uint32_t* __restrict b = fetch<type>(regs_, program_, bindings_, in.src[1], c, regs_.scratch[1]);
      for (size_t i = 0; i < kBatch; ++i) r[i] = lane.binary(a[i], b[i]);
    } else {
      static_assert(info.srcCount == 3);
      const uint32_t* __restrict b = fetch<type>(regs_, program_, bindings_, in.src[1], c, regs_.scratch[1]);
      const uint32_t* __restrict d = fetch<type>(regs_, program_, bindings_, in.src[2], c, regs_.scratch[2]);
      for (size_t i = 0; i < kBatch; ++i) r[i] = lane.ternary(a[i], b[i], d[i]);
    }
  }
  // All components are computed before any is stored, so a destination may
  // also be a source (mov r0.xy, r0.yx).
  storeResult(regs_, in.dst);
}

void BatchRun::sample(const Instruction& in) {
  const Resource& resource = bindings_.resources[in.id];
  const uint32_t* u = fetch<SourceType::Float>(regs_, program_, bindings_, in.src[0], 0, regs_.scratch[0]);
  const uint32_t* v = fetch<SourceType::Float>(regs_, program_, bindings_, in.src[0], 1, regs_.scratch[1]);
  uint32_t* __restrict texel = regs_.result[0].v;
  for (size_t i = 0; i < kBatch; ++i) texel[i] = sampleTexel(resource, u[i], v[i]);
  for (size_t c = 1; c < 4; ++c) std::fill(std::begin(regs_.result[c].v), std::end(regs_.result[c].v), 0u);
  storeResult(regs_, in.dst);
}

LaneBits BatchRun::nonZeroLanes(const SrcOperand& src) {
  const uint32_t* cond = fetch<SourceType::Int>(regs_, program_, bindings_, src, 0, regs_.scratch[0]);
  LaneBits bits = 0;
  for (size_t w = 0; w < kBatch / kWordLanes; ++w) {
    uint32_t word = 0;
    for (size_t j = 0; j < kWordLanes; ++j) word |= cond[w * kWordLanes + j] != 0 ? kLaneBit[j] : 0u;
    bits |= LaneBits{word} << (w * kWordLanes);
  }
  return bits;
}

void BatchRun::setMask(LaneBits mask) {
  mask_ = mask;
  for (size_t w = 0; w < kBatch / kWordLanes; ++w) {
    const auto word = static_cast<uint32_t>(mask >> (w * kWordLanes));
    for (size_t j = 0; j < kWordLanes; ++j) regs_.active.v[w * kWordLanes + j] = (word & kLaneBit[j]) != 0 ? ~0u : 0u;
  }
}

uint32_t BatchRun::continueWith(LaneBits mask, uint32_t pc) {
  setMask(mask);
  // An empty mask skips to the end of the innermost block; validation
  // guarantees there is one, as a function's top level runs under the
  // non-empty mask of its call.
  return mask == 0 ? top().skipTarget : pc + 1;
}

bool BatchRun::chargeBudget() {
  const uint64_t pending = pending_;
  pending_ = 0;
  for (size_t i = 0; i < kBatch; ++i) executed_[i] += pending * (regs_.active.v[i] & 1u);
  total_ += pending;
  // No element can have run more instructions than the batch did.
  if (!overBudget(total_, budget_)) return true;
  return std::none_of(executed_, executed_ + kBatch, [&](uint64_t count) { return overBudget(count, budget_); });
}

uint32_t BatchRun::control(const Instruction& in, uint32_t pc) {
  switch (opcodeInfo(in.op).kind) {
    // if_logicalnz / if_logicalz c: the then-branch runs for the active lanes
    // whose c.x is non-zero / zero.
    case OpKind::If: {
      LaneBits taken = nonZeroLanes(in.src[0]);
      if (in.op == Opcode::IfLogicalZ) taken = ~taken;
      taken &= mask_;
      ControlEntry& entry = push();
      entry = ControlEntry{mask_, taken, in.target, kNoLoop, 0};
      return continueWith(taken, pc);
    }
    // else: the lanes of the parent that did not take the then-branch.
    case OpKind::Else: {
      ControlEntry& entry = top();
      entry.skipTarget = in.target;
      return continueWith(entry.parent & ~entry.lanes, pc);
    }
    // endif: back to the parent mask, without lanes that have left the loop.
    case OpKind::EndIf: {
      const LaneBits parent = top().parent;
      --depth_;
      return continueWith(parent & ~brokenLanes(), pc);
    }
    case OpKind::Loop: {
      ControlEntry& entry = push();
      entry = ControlEntry{mask_, 0, in.target, loop_, 0};
      loop_ = depth_ - 1;
      return pc + 1;
    }
    // break_logicalz / break_logicalnz c: active lanes whose c.x is zero /
    // non-zero leave the innermost loop.
    case OpKind::Break: {
      LaneBits leaving = nonZeroLanes(in.src[0]);
      if (in.op == Opcode::BreakLogicalZ) leaving = ~leaving;
      leaving &= mask_;
      stack_[loop_].lanes |= leaving;
      return continueWith(mask_ & ~leaving, pc);
    }
    // endloop: another iteration for the lanes still in the loop; when none
    // is left, every lane that entered the loop continues after it.
    case OpKind::EndLoop: {
      const ControlEntry& entry = top();
      const LaneBits remaining = entry.parent & ~entry.lanes;
      if (remaining != 0) {
        setMask(remaining);
        return in.target + 1;
      }
      const LaneBits entered = entry.parent;
      loop_ = entry.enclosingLoop;
      --depth_;
      setMask(entered);
      return pc + 1;
    }
    // call N: runs function N for the active lanes and returns after the call.
    case OpKind::Call: {
      ControlEntry& entry = push();
      entry = ControlEntry{mask_, 0, 0, loop_, pc + 1};
      loop_ = kNoLoop;
      return in.target + 1;
    }
    case OpKind::Ret: {
      const ControlEntry& entry = top();
      loop_ = entry.enclosingLoop;
      --depth_;
      return entry.returnPc;
    }
    // endmain: the elements are done. (func and end are never reached: the
    // main part ends at endmain and calls enter after their func.)
    case OpKind::EndMain:
    case OpKind::Func:
    case OpKind::End:
    // Not control instructions: run() computes them itself and never
    // passes them here.
    case OpKind::Alu:
    case OpKind::Sample: return kStop;
  }
  return kStop;
}

RunStatus BatchRun::run(size_t n) {
  setMask(firstLanes(n));
  const Instruction* code = program_.code.data();
  uint32_t pc = 0;
  while (true) {
    const Instruction& in = code[pc];
    ++pending_;
    switch (in.op) {
      // A case per ALU opcode, so that each runs its own loop with its lane
      // function (alu_table.h) inlined; a table of handlers costs a fifth
      // more time per instruction (the executor's integer-loop benchmark).
      case Opcode::Mov: alu<Opcode::Mov>(in); break;
      case Opcode::Add: alu<Opcode::Add>(in); break;
      case Opcode::Mul: alu<Opcode::Mul>(in); break;
      case Opcode::Itof: alu<Opcode::Itof>(in); break;
      case Opcode::Ftoi: alu<Opcode::Ftoi>(in); break;
      case Opcode::Iadd: alu<Opcode::Iadd>(in); break;
      case Opcode::Imul: alu<Opcode::Imul>(in); break;
      case Opcode::Inegate: alu<Opcode::Inegate>(in); break;
      case Opcode::Imax: alu<Opcode::Imax>(in); break;
      case Opcode::Imin: alu<Opcode::Imin>(in); break;
      case Opcode::Umax: alu<Opcode::Umax>(in); break;
      case Opcode::Umin: alu<Opcode::Umin>(in); break;
      case Opcode::Udiv: alu<Opcode::Udiv>(in); break;
      case Opcode::Ixor: alu<Opcode::Ixor>(in); break;
      case Opcode::And: alu<Opcode::And>(in); break;
      case Opcode::Ior: alu<Opcode::Ior>(in); break;
      case Opcode::Ishl: alu<Opcode::Ishl>(in); break;
      case Opcode::Ishr: alu<Opcode::Ishr>(in); break;
      case Opcode::Ushr: alu<Opcode::Ushr>(in); break;
      case Opcode::Ieq: alu<Opcode::Ieq>(in); break;
      case Opcode::Ine: alu<Opcode::Ine>(in); break;
      case Opcode::Ige: alu<Opcode::Ige>(in); break;
      case Opcode::Ilt: alu<Opcode::Ilt>(in); break;
      case Opcode::CmovLogical: alu<Opcode::CmovLogical>(in); break;
      case Opcode::SampleResource: sample(in); break;
      // Control instructions may change the mask, so what ran under the
      // current one is charged first.
      case Opcode::IfLogicalNz:
      case Opcode::IfLogicalZ:
      case Opcode::Else:
      case Opcode::EndIf:
      case Opcode::WhileLoop:
      case Opcode::BreakLogicalZ:
      case Opcode::BreakLogicalNz:
      case Opcode::EndLoop:
      case Opcode::Call:
      case Opcode::Func:
      case Opcode::Ret:
      case Opcode::EndMain:
      case Opcode::End:
        if (!chargeBudget()) return RunStatus::BudgetExceeded;
        pc = control(in, pc);
        if (pc == kStop) return RunStatus::Ok;
        continue;
    }
    ++pc;
  }
}

}  // namespace

std::string_view toString(RunStatus status) {
  switch (status) {
    case RunStatus::Ok: return "ok";
    case RunStatus::BudgetExceeded: return "instruction budget exceeded";
    case RunStatus::BatchTooLarge: return "batch larger than kBatch elements";
  }
  return "unknown status";
}

Executor::Executor() : scratch_(std::make_unique<Scratch>()) {}
Executor::~Executor() = default;
Executor::Executor(Executor&&) noexcept = default;
Executor& Executor::operator=(Executor&&) noexcept = default;

RunStatus Executor::runBatch(const Program& program, const Bindings& bindings, const float* vx, const float* vy,
                             size_t n, const BatchOutput& out, uint64_t budgetPerElement) {
  if (n > kBatch) return RunStatus::BatchTooLarge;
  // An empty batch has nothing to run; running it would skip every branch
  // and call for want of an active lane, and unwind nothing.
  if (n == 0) return RunStatus::Ok;
  Scratch& s = *scratch_;
  BatchRegisters& regs = s.regs;

  // Every element starts with zeroed temporaries and o0.
  regs.temps.assign(size_t{program.tempCount} * 4, Lanes{});
  regs.output = {};
  regs.input = {};
  if (program.usesInput) {
    for (size_t i = 0; i < n; ++i) {
      regs.input[0].v[i] = std::bit_cast<uint32_t>(vx[i]);
      regs.input[1].v[i] = std::bit_cast<uint32_t>(vy[i]);
    }
  }
  if (s.stack.size() < program.controlDepth) s.stack.resize(program.controlDepth);
  std::fill(std::begin(s.executed), std::end(s.executed), uint64_t{0});

  const RunStatus status = BatchRun(program, bindings, regs, s.stack, s.executed, budgetPerElement).run(n);
  if (status != RunStatus::Ok) return status;

  uint32_t* const targets[4] = {out.x, out.y, out.z, out.w};
  for (size_t c = 0; c < 4; ++c) {
    if (targets[c] != nullptr) std::copy_n(regs.output[c].v, n, targets[c]);
  }
  return RunStatus::Ok;
}

RunStatus Executor::runBatch(const Program& program, const Bindings& bindings, const float* vx, const float* vy,
                             size_t n, uint32_t* outX, uint64_t budgetPerElement) {
  return runBatch(program, bindings, vx, vy, n, BatchOutput{outX, nullptr, nullptr, nullptr}, budgetPerElement);
}

RunStatus Executor::run(const Program& program, const Bindings& bindings, const float* vx, const float* vy,
                        size_t n, const BatchOutput& out, uint64_t budgetPerElement) {
  for (size_t first = 0; first < n; first += kBatch) {
    const size_t count = std::min(kBatch, n - first);
    const auto at = [&](uint32_t* p) { return p == nullptr ? nullptr : p + first; };
    const BatchOutput slice{at(out.x), at(out.y), at(out.z), at(out.w)};
    const RunStatus status = runBatch(program, bindings, vx == nullptr ? nullptr : vx + first,
                                      vy == nullptr ? nullptr : vy + first, count, slice, budgetPerElement);
    if (status != RunStatus::Ok) return status;
  }
  return RunStatus::Ok;
}

}  // namespace brook::il
