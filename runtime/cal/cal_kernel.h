// The "cal" backend's form of a kernel: its descriptor, with each pass
// program assembled once, on first use, and kept.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/il/program.h"
#include "runtime/il/result.h"
#include "runtime/kernel_desc.h"
#include "runtime/run_plan.h"

namespace brook {

struct AssembledPass;

class CalKernel {
 public:
  explicit CalKernel(const KernelDesc& desc);
  ~CalKernel();
  CalKernel(const CalKernel&) = delete;
  CalKernel& operator=(const CalKernel&) = delete;

  // Chooses the technique for the run's layouts, binds the pass and runs it
  // over the domain; failures are set on the run's streams.
  void run(const RunPlan& plan, uint32_t maxRowLength);

 private:
  // The technique's pass program, assembled on first use, or why it does not assemble.
  const il::Result<il::Program>& assembled(size_t technique);

  KernelDesc desc_;
  std::vector<std::unique_ptr<AssembledPass>> passes_;  // one per technique
};

}  // namespace brook
