// Runs one validated pass program for every element of a run's domain,
// a batch of elements at a time, spread over the worker pool.
#pragma once

#include <cstdint>

#include "runtime/cal/domain_run.h"
#include "runtime/il/executor.h"
#include "runtime/il/jit/compiled_program.h"

namespace brook {

// Runs `run` a batch of elements at a time; `native`, when not null, is
// `run.program` compiled and runs instead of the executor, with the same
// results. Returns the first status other than Ok; the run then stops early.
il::RunStatus runOverDomain(const DomainRun& run, const il::jit::CompiledProgram* native);

}  // namespace brook
