// A pass run on the OpenCL device: the pass's translation (made once) built
// for the device (once per process) and run over the domain.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/cal/buffer_layout.h"
#include "runtime/cal/assembled_pass.h"
#include "runtime/cal/opencl/device.h"
#include "runtime/il/bindings.h"
#include "runtime/il/executor.h"
#include "runtime/il/result.h"
#include "runtime/run_plan.h"

namespace brook::opencl {

// `program` is `pass`'s and `bindings` passed checkBindings() for it; the
// kernels are made in `form`. The result is how the run ended, or why it
// could not run at all.
il::Result<il::RunStatus> runPassOnDevice(const Device& device, il::opencl::KernelForm form, AssembledPass& pass,
                                          const il::Program& program,
                                          const il::Bindings& bindings, const BufferLayout& outputLayout,
                                          const RunPlan& plan, uint64_t budgetPerElement);

}  // namespace brook::opencl
