// Runs one translated pass program over a run's domain on an OpenCL device:
// one work-item per element of the domain, or per group of lanes, each
// writing o0.x into the element's logical place in the output stream. Everything made here (queue,
// kernel object, buffers) belongs to this run alone.
#pragma once

#include "runtime/cal/domain_run.h"
#include "runtime/cal/opencl/device.h"
#include "runtime/cal/opencl/program_cache.h"
#include "runtime/il/opencl_c/kernel_frame.h"
#include "runtime/il/result.h"

namespace brook::opencl {

// How a run that went through ended.
enum class DeviceRunOutcome {
  Ok,
  BudgetExceeded,  // some element ran out of instructions
  BudgetUnsure,    // a lane group's count passed the budget (translator.h)
};

// `built` is `run.program` translated in `form` and `frame` and built for
// `device`. The work-items are those `frame` asks for (kernel_frame.h); the
// domain's own frame runs one per element of `run.domain`, or per group of
// lanes. The result is how the run ended, or which OpenCL call failed and how.
il::Result<DeviceRunOutcome> runOnDevice(const Device& device, const BuiltProgram& built, il::opencl_c::KernelForm form,
                                         const il::opencl_c::KernelFrame& frame, const DomainRun& run);

}  // namespace brook::opencl
