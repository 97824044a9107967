/*
 * Runs a batch through native kernels, one group of lanes at a time. Inputs are copied into padded
 * local buffers, a kernel is picked from the sizes of the bound resources, and o0 reaches the
 * caller only after all groups have finished. Budgets too large for the kernels go to an Executor
 * instead.
 */
#include "runtime/il/jit/compiled_program.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace brook::il::jit {

CompiledProgram::CompiledProgram(Program program, std::unique_ptr<NativeCode> code, KernelFunction general,
                                 KernelFunction small, uint32_t lanes)
    : program_(std::move(program)), code_(std::move(code)), general_(general), small_(small), lanes_(lanes) {}

CompiledProgram::~CompiledProgram() = default;

RunStatus CompiledProgram::runBatch(const Bindings& bindings, const float* vx, const float* vy, size_t n,
                                    const BatchOutput& out, uint64_t budgetPerElement) const {
  if (n > kBatch) return RunStatus::BatchTooLarge;
  if (budgetPerElement > kMaxNativeBudget) {
    // An Executor's scratch serves one thread at a time, so each thread keeps its own and this
    // const method needs no lock.
    static thread_local Executor executor;
    return executor.runBatch(program_, bindings, vx, vy, n, out, budgetPerElement);
  }
  // Whole groups are read and written, so the batch goes through buffers of
  // kBatch lanes; lanes past n read 0 and are never active.
  alignas(64) std::array<std::array<uint32_t, kBatch>, 2> in{};
  alignas(64) std::array<std::array<uint32_t, kBatch>, 4> o0;
  // vx and vy may be null when the program does not read its input, so they are touched only here.
  if (program_.usesInput) {
    for (size_t i = 0; i < n; ++i) {
      in[0][i] = std::bit_cast<uint32_t>(vx[i]);
      in[1][i] = std::bit_cast<uint32_t>(vy[i]);
    }
  }
  const auto* cb0 = bindings.cb0.empty() ? nullptr : bindings.cb0.front().data();
  const Resource* resources = bindings.resources.data();
  const auto budget = static_cast<uint32_t>(budgetPerElement);
  // A single declared resource that is not small moves the whole batch to the general kernel; a
  // program declaring none keeps the small one.
  KernelFunction function = small_;
  for (const ResourceDecl& decl : program_.resources) {
    if (!isSmallResource(resources[decl.id])) function = general_;
  }
  for (size_t first = 0; first < n; first += lanes_) {
    // With 8 lanes and n = 10 the calls have 8 and then 2 active lanes. The last group still spans
    // 8 words, so kBatch must be a multiple of lanes_ to keep it inside the buffers.
    const auto active = static_cast<uint32_t>(std::min<size_t>(lanes_, n - first));
    const uint32_t failed = function(&in[0][first], &in[1][first], &o0[0][first], &o0[1][first], &o0[2][first],
                                      &o0[3][first], cb0, resources, active, budget);
    // Leaves before the copy below, so the caller's arrays stay untouched even if earlier groups
    // succeeded.
    if (failed != 0) return RunStatus::BudgetExceeded;
  }
  uint32_t* const targets[4] = {out.x, out.y, out.z, out.w};
  for (size_t c = 0; c < 4; ++c) {
    if (targets[c] != nullptr) std::copy_n(o0[c].data(), n, targets[c]);
  }
  return RunStatus::Ok;
}

RunStatus CompiledProgram::runBatch(const Bindings& bindings, const float* vx, const float* vy, size_t n,
                                    uint32_t* outX, uint64_t budgetPerElement) const {
  return runBatch(bindings, vx, vy, n, BatchOutput{outX, nullptr, nullptr, nullptr}, budgetPerElement);
}

}  // namespace brook::il::jit
