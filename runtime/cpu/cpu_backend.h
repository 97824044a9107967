// The "cpu" backend: calls a kernel's CPU range worker over the elements of
// the run's domain, split into ranges over the worker pool.
#pragma once

#include <cstdint>

#include "runtime/cpu/cpu_kernel_context.h"
#include "runtime/run_plan.h"

namespace brook {

// Runs that reach the pool are split into ranges of a multiple of this many
// domain rows: workers that compute several rows per vector then fill
// every vector.
inline constexpr int32_t kRowQuantum = 16;

// Returns when every element of the domain has been computed. The
// elements are stored into the output stream, or, when `outputBase` is not
// null, into the memory there, laid out as the output stream.
void runOnCpu(CpuRangeWorker worker, const RunPlan& plan, uint32_t* outputBase = nullptr);

}  // namespace brook
