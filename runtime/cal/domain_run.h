// One run of a validated pass program over a run's domain, as each engine
// of the "cal" backend takes it: on the CPU (domain_runner.h) or on an
// OpenCL device (opencl/program_run.h).
#pragma once

#include <cstdint>
#include <span>

#include "runtime/cal/buffer_layout.h"
#include "runtime/il/bindings.h"
#include "runtime/il/executor.h"
#include "runtime/il/program.h"
#include "runtime/run_plan.h"

namespace brook {

struct DomainRun {
  const il::Program& program;
  const il::Bindings& bindings;  // passed il::checkBindings() for `program`
  // v0 of each element is its buffer position in this layout plus 0.5; o0.x
  // goes to the element's logical place in `output`.
  const BufferLayout& outputLayout;
  RunDomain domain;             // lies inside the output stream
  std::span<uint32_t> output;   // outputLayout.rows rows of outputLayout.columns words
  uint64_t budgetPerElement = il::kDefaultInstructionBudget;
  // The extra input of a kernel frame that asks for one (kernel_frame.h);
  // the domain's own frame reads none.
  std::span<const uint32_t> frameInput = {};
};

}  // namespace brook
