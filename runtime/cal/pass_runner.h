// Runs an assembled pass on the engine the settings chose (pass_engine.h):
// on the OpenCL device, falling back to the CPU where the settings allow;
// on the CPU in native code where it compiles, else on the IL executor. Each
// run is counted in the pass's record of what it ran on (engine_usage.h).
#pragma once

#include "runtime/cal/assembled_pass.h"
#include "runtime/cal/domain_run.h"
#include "runtime/il/executor.h"
#include "runtime/il/result.h"
#include "runtime/kernel_desc.h"

namespace brook {

// `run.program` is `slot`'s, assembled, and passEngine() is a choice. The
// result is how the run ended, or why the pass could not run at all.
il::Result<il::RunStatus> runPass(AssembledPass& slot, const Pass& pass, const DomainRun& run);

}  // namespace brook
