// The "cpu" backend: calls a kernel's CPU range worker over the elements of
// the run's domain, split into ranges over the worker pool.
#pragma once

#include "runtime/cpu/cpu_kernel_context.h"
#include "runtime/run_plan.h"

namespace brook {

// Returns when every element of the domain has been computed.
void runOnCpu(CpuRangeWorker worker, const RunPlan& plan);

}  // namespace brook
