#include "runtime/cal/opencl/device_pass.h"

#include "runtime/cal/opencl/device_runner.h"
#include "runtime/cal/opencl/program_cache.h"
#include "runtime/stream_impl.h"

namespace brook::opencl {

DevicePassOutcome runPassOnDevice(const Device& device, CompiledPass& pass, const il::Bindings& bindings,
                                  const BufferLayout& outputLayout, const RunPlan& plan, uint64_t budgetPerElement) {
  std::call_once(pass.translationOnce, [&] {
    pass.translation = il::opencl::translate(*pass.program, il::opencl::hostDefaultNaN());
  });
  DevicePassOutcome outcome;
  if (pass.translation.source.empty()) {
    outcome.error = "it cannot be translated to OpenCL C: " + pass.translation.error;
    return outcome;
  }
  const BuiltProgram& built = builtProgram(device, pass.translation.source);
  if (!built.program) {
    outcome.error = "its OpenCL C does not build: " + built.error;
    return outcome;
  }
  const DeviceRunResult result =
      runOnDevice(device, built, *pass.program, bindings, outputLayout, plan.domain,
                  std::span(plan.output->data(), plan.output->elementCount()), budgetPerElement);
  if (!result.error.empty()) {
    outcome.error = result.error;
    return outcome;
  }
  outcome.ran = true;
  outcome.status = result.budgetExceeded ? il::RunStatus::BudgetExceeded : il::RunStatus::Ok;
  return outcome;
}

}  // namespace brook::opencl
