#include "runtime/cal/cal_kernel.h"

#include "runtime/brook_types.h"

namespace brook {

void CalKernel::run(const RunPlan& plan, uint32_t /*maxRowLength*/) {
  plan.failAll(BR_ERROR_BACKEND, "Kernel Run : the \"cal\" backend is not available yet\n");
}

}  // namespace brook
