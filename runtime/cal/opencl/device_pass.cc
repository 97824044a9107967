#include "runtime/cal/opencl/device_pass.h"

#include "runtime/cal/opencl/device_runner.h"
#include "runtime/cal/opencl/program_cache.h"
#include "runtime/stream_impl.h"

namespace brook::opencl {

il::Result<il::RunStatus> runPassOnDevice(const Device& device, CompiledPass& pass, const il::Bindings& bindings,
                                          const BufferLayout& outputLayout, const RunPlan& plan,
                                          uint64_t budgetPerElement) {
  std::call_once(pass.translationOnce, [&] {
    pass.translation.emplace(il::opencl::translate(*pass.program, il::opencl::hostDefaultNaN(), device.form));
  });
  const il::Result<std::string>& source = *pass.translation;
  if (!source.ok()) return il::errorOf("it cannot be translated to OpenCL C: " + source.error().message());
  const BuiltProgram& built = builtProgram(device, source.value());
  if (!built.program) return il::errorOf("its OpenCL C does not build: " + built.error);
  const DeviceRunResult result =
      runOnDevice(device, built, *pass.program, bindings, outputLayout, plan.domain,
                  std::span(plan.output->data(), plan.output->elementCount()), budgetPerElement, device.form);
  if (!result.error.empty()) return il::errorOf(result.error);
  return result.budgetExceeded ? il::RunStatus::BudgetExceeded : il::RunStatus::Ok;
}

}  // namespace brook::opencl
