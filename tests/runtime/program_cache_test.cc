// The OpenCL program cache on the device there is (pocl's CPU device in CI):
// it keeps the programs used last, up to its bound, and never gives up one a
// caller still holds; programs given up release their kernels cleanly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/cal/opencl/device.h"
#include "runtime/cal/opencl/program_cache.h"

namespace {

using brook::opencl::BuiltProgram;

std::string kernelSource(int n) {
  return "__kernel void il_pass(__global uint* out) { out[0] = " + std::to_string(n) + "u; }\n";
}

TEST(ProgramCache, KeepsTheProgramsUsedLastAndEveryOneInUse) {
  const auto& found = brook::opencl::findDevice(brook::opencl::DeviceSearch::AnyDevice);
  if (!found.ok()) GTEST_SKIP() << found.error().message();
  const brook::opencl::Device& device = *found.value();
  const size_t bound = brook::opencl::kCachedPrograms;

  const std::shared_ptr<const BuiltProgram> held = brook::opencl::builtProgram(device, kernelSource(-1));
  ASSERT_TRUE(held->program.ok()) << held->program.error().message();
  std::vector<std::weak_ptr<const BuiltProgram>> built;
  for (int n = 0; n < static_cast<int>(bound) + 2; ++n) {
    const std::shared_ptr<const BuiltProgram> program = brook::opencl::builtProgram(device, kernelSource(n));
    ASSERT_TRUE(program->program.ok()) << program->program.error().message();
    // A kernel object in the pool, released with the program when it goes.
    const brook::il::Result<cl_kernel> kernel =
        program->kernels.acquire(*device.api, program->program.value().get(), "il_pass");
    ASSERT_TRUE(kernel.ok()) << kernel.error().message();
    program->kernels.giveBack(kernel.value());
    built.push_back(program);
    EXPECT_LE(brook::opencl::cachedProgramCount(), bound);
  }

  EXPECT_EQ(brook::opencl::cachedProgramCount(), bound);
  // The one held all along is still the cache's ...
  EXPECT_EQ(brook::opencl::builtProgram(device, kernelSource(-1)), held);
  // ... beside the bound - 1 used last; the ones before them were given up.
  for (size_t n = 0; n < built.size(); ++n) {
    EXPECT_EQ(built[n].expired(), n + bound - 1 < built.size()) << "program " << n;
  }
  // Asking for a program given up builds it again.
  const std::shared_ptr<const BuiltProgram> again = brook::opencl::builtProgram(device, kernelSource(0));
  EXPECT_TRUE(again->program.ok()) << again->program.error().message();
  EXPECT_EQ(brook::opencl::cachedProgramCount(), bound);
}

}  // namespace
