#include "runtime/cal/opencl/program_run.h"

#include "runtime/cal/opencl/device_runner.h"
#include "runtime/cal/opencl/program_cache.h"
#include "runtime/testing/fault_hook.h"

namespace brook::opencl {

const il::Result<std::string>& Translations::source(const il::Program& program, il::opencl_c::KernelForm form) {
  return sources_[static_cast<size_t>(form)].get(
      [&] { return il::opencl_c::translate(program, il::opencl_c::hostDefaultNaN(), form, frame_); });
}

il::Result<il::RunStatus> runProgram(const Device& device, il::opencl_c::KernelForm form, Translations& translations,
                                     const DomainRun& run) {
  const il::Result<std::string>& source = translations.source(run.program, form);
  if (!source.ok()) return il::errorOf("it cannot be translated to OpenCL C: " + source.error().message());
  // The testing runtime's stand-in for a device that refuses the build.
  if (testing::injectedDeviceBuildFault()) {
    return il::errorOf("its OpenCL C does not build: clBuildProgram failed: CL_BUILD_PROGRAM_FAILURE (-11); "
                       "build log: made to fail by a test");
  }
  // Held until the run is over: the cache may give the program up meanwhile.
  const std::shared_ptr<const BuiltProgram> built = builtProgram(device, source.value());
  if (!built->program.ok()) return il::errorOf("its OpenCL C does not build: " + built->program.error().message());
  const il::Result<DeviceRunOutcome> outcome = runOnDevice(device, *built, form, translations.frame(), run);
  if (!outcome.ok()) return outcome.error();
  if (outcome.value() == DeviceRunOutcome::BudgetUnsure) {
    // Rare: only programs that come near the budget. The second run
    // rewrites every element of the domain.
    return runProgram(device, il::opencl_c::KernelForm::LaneGroupCountingLanes, translations, run);
  }
  return outcome.value() == DeviceRunOutcome::BudgetExceeded ? il::RunStatus::BudgetExceeded : il::RunStatus::Ok;
}

}  // namespace brook::opencl
