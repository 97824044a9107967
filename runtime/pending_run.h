// A run that has been checked, numbered and had its failures reported, but
// whose elements are not computed yet: they are computed when the run is
// completed, or together with the one run that reads its output (see
// brook::Kernel::runDeferred and runInto).
#pragma once

#include <memory>
#include <vector>

#include "runtime/const_impl.h"
#include "runtime/cpu/cpu_kernel_context.h"
#include "runtime/run_plan.h"

namespace brook {

class PendingRun {
 public:
  PendingRun() = default;
  PendingRun(const PendingRun&) = delete;
  PendingRun& operator=(const PendingRun&) = delete;
  // Dropping a pending run computes nothing: its output stream keeps the
  // words it had inside the run's domain as well.
  ~PendingRun() { clear(); }

  bool pending() const { return worker_ != nullptr; }
  const RunPlan& plan() const { return plan_; }
  CpuRangeWorker worker() const { return worker_; }

  // Computes the run's elements now, as the plain run would have, and is
  // then no longer pending. Nothing when it is not pending.
  void complete();

  // Holds `plan` for later: takes a reference on each of its streams and a
  // copy of each constant, so that the caller's may go.
  void hold(CpuRangeWorker heldWorker, RunPlan heldPlan);
  // Drops the run without computing it.
  void clear() noexcept;

 private:
  CpuRangeWorker worker_ = nullptr;
  RunPlan plan_;
  std::vector<std::unique_ptr<ConstImpl>> constants_;
};

}  // namespace brook
