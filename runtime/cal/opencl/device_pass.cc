/*
 * Runs a planned pass on the device by unpacking the plan's domain and output for runProgram(),
 * unless a test has asked for a build failure.
 */
#include "runtime/cal/opencl/device_pass.h"

#include "runtime/cal/opencl/program_run.h"
#include "runtime/stream_impl.h"
#include "runtime/testing/fault_hook.h"

namespace brook::opencl {

il::Result<il::RunStatus> runPassOnDevice(const Device& device, il::opencl::KernelForm form, AssembledPass& pass,
                                          const il::Program& program,
                                          const il::Bindings& bindings, const BufferLayout& outputLayout,
                                          const RunPlan& plan, uint64_t budgetPerElement) {
  // Checked before any device work, so an injected failure leaves the output untouched by this
  // call.
  if (testing::injectedDeviceBuildFault()) {
    return il::errorOf("its OpenCL C does not build: clBuildProgram failed: CL_BUILD_PROGRAM_FAILURE (-11); "
                       "build log: made to fail by a test");
  }
  // The span only views the plan's output, so that memory must stay in place until the call
  // returns.
  return runProgram(device, form, pass.translations, program, bindings, outputLayout, plan.domain,
                    std::span(plan.output->data(), plan.output->elementCount()), budgetPerElement);
}

}  // namespace brook::opencl
