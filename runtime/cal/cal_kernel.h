// The "cal" backend's form of a kernel: its descriptor, with each pass
// program assembled once.
#pragma once

#include <cstdint>

#include "runtime/kernel_desc.h"
#include "runtime/run_plan.h"

namespace brook {

class CalKernel {
 public:
  explicit CalKernel(const KernelDesc& desc) : desc_(desc) {}

  void run(const RunPlan& plan, uint32_t maxRowLength);

 private:
  KernelDesc desc_;
};

}  // namespace brook
