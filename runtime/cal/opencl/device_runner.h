// Runs one translated pass program over a run's domain on an OpenCL device:
// one work-item per element of the domain, or per group of lanes, each
// writing o0.x into the element's logical place in the output stream. Everything made here (queue,
// kernel object, buffers) belongs to this run alone.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/cal/buffer_layout.h"
#include "runtime/cal/opencl/device.h"
#include "runtime/cal/opencl/program_cache.h"
#include "runtime/il/bindings.h"
#include "runtime/il/opencl/kernel_frame.h"
#include "runtime/il/program.h"
#include "runtime/il/result.h"
#include "runtime/run_plan.h"

namespace brook::opencl {

// How a run that went through ended.
enum class DeviceRunOutcome {
  Ok,
  BudgetExceeded,  // some element ran out of instructions
  BudgetUnsure,    // a lane group's count passed the budget (translator.h)
};

// `built` is `program` translated in `form` and built for `device`; `bindings` passed
// checkBindings() for it. `output` holds the output stream, outputLayout.rows
// rows of outputLayout.columns words; `domain` lies inside it. v0 of each
// element is its buffer position in `outputLayout` plus 0.5, in the run's
// domain frame; a program translated in another frame runs the work-items
// that frame asks for, with `frameInput` as its extra parameter
// (kernel_frame.h).
// The result is how the run ended, or which OpenCL call failed and how.
il::Result<DeviceRunOutcome> runOnDevice(const Device& device, const BuiltProgram& built, const il::Program& program,
                                          const il::Bindings& bindings, const BufferLayout& outputLayout,
                                          const RunDomain& domain, std::span<uint32_t> output,
                                          uint64_t budgetPerElement, il::opencl::KernelForm form,
                                          const il::opencl::KernelFrame& frame,
                                          std::span<const uint32_t> frameInput);

}  // namespace brook::opencl
