/*
 * Keeps a checked run alive from hold until complete computes it or clear drops it; a non-null
 * worker_ means the stream references are held.
 */
#include "runtime/pending_run.h"

#include <utility>

#include "runtime/cpu/cpu_backend.h"
#include "runtime/stream_impl.h"

namespace brook {

void PendingRun::hold(CpuRangeWorker heldWorker, RunPlan heldPlan) {
  clear();
  std::vector<std::unique_ptr<ConstImpl>> constants;
  for (RunArgument& a : heldPlan.arguments) {
    if (a.kind != RunArgument::Kind::Constant) continue;
    // Each copy is allocated separately, so the pointer put in the plan stays valid as the vector
    // grows.
    constants.push_back(std::make_unique<ConstImpl>(a.constant->valueAddress(), BR_FORMAT_INT_1, nullptr, 1));
    a.constant = constants.back().get();
  }
  // Nothing below throws: the references are taken only once the run is held.
  for (const RunArgument& a : heldPlan.arguments) {
    if (a.kind != RunArgument::Kind::Constant) a.stream->ref();
  }
  constants_ = std::move(constants);
  plan_ = std::move(heldPlan);
  worker_ = heldWorker;
}

void PendingRun::clear() noexcept {
  if (worker_ == nullptr) return;
  worker_ = nullptr;
  for (const RunArgument& a : plan_.arguments) {
    if (a.kind != RunArgument::Kind::Constant) a.stream->unref();
  }
  plan_ = RunPlan();
  constants_.clear();
}

void PendingRun::complete() {
  if (worker_ == nullptr) return;
  // If this throws, the run stays pending and its references are released by a later clear or the
  // destructor.
  runOnCpu(worker_, plan_);
  clear();
}

}  // namespace brook
