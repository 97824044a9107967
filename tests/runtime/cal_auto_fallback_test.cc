// The "auto" device setting falling back from the OpenCL device: the fault
// hook lets "auto" take pocl's CPU device as it takes a GPU, which must come
// before the backend first chooses its engine, so this runs in a process of
// its own.
#include <gtest/gtest.h>

#include <string>

#include "runtime/cal/engine_usage.h"
#include "runtime/cal/pass_engine.h"
#include "runtime/settings.h"
#include "runtime/testing/fault_hook.h"
#include "tests/runtime/scaled_copy_kernel.h"

namespace {

using runtimetest::CalBackend;
using runtimetest::kScaledCopyPlain;
using runtimetest::scaledCopyDesc;
using runtimetest::ScaledCopyRun;

// With "auto" allowed to take pocl's CPU device as it takes a GPU (CTest
// runs this test alone, so that the hook comes before the engine is chosen),
// a pass whose build fails falls back to native code, and one that does not
// compile either to the interpreter, each saying why; with the kernel form
// forced, a failed build fails the run instead.
TEST(CalBackendAuto, APassTheDeviceCannotBuildFallsBackToNativeCodeAndSaysWhy) {
  brook::testing::letAutoTakeAnyDevice();
  const brook::PassEngineChoice& choice = brook::passEngine().value();
  if (brook::calDevice().device != brook::CalDevice::Auto || choice.engine != brook::PassEngine::OpenCl) {
    GTEST_SKIP() << "needs an OpenCL device, the auto device setting and a process of its own: "
                 << brook::passEngineDescription();
  }
  ASSERT_TRUE(brook::Runtime::getInstance()->selectBackend("cal"));
  brook::testing::FaultPlan plan;
  plan.failDeviceBuilds = true;
  brook::testing::armFaults(plan);
  const brook::KernelDesc desc = scaledCopyDesc(false, kScaledCopyPlain, "auto_fallback ");
  if (brook::calKernelForm().form != brook::CalKernelForm::Auto) {
    // A forced kernel form is kept to: its failed build is the run's error
    // (CTest runs this test so too).
    EXPECT_FALSE(choice.fallsBack);
    const ScaledCopyRun r = CalBackend::run(desc, 9, 4, {0, 0, 0, 0}, {9, 4, 0, 0}, brook::kDefaultMaxRowLength);
    brook::testing::disarmFaults();
    brook::Runtime::getInstance()->selectBackend("cpu");
    EXPECT_EQ(r.error, BR_ERROR_BACKEND);
    EXPECT_EQ(r.text, "Kernel Run : pass \"auto_fallback \" cannot run on the OpenCL device " + choice.device->name +
                          ": its OpenCL C does not build: clBuildProgram failed: CL_BUILD_PROGRAM_FAILURE (-11); "
                          "build log: made to fail by a test\n");
    EXPECT_EQ(brook::describeEngineUsage(), "");
    return;
  }
  ASSERT_TRUE(choice.fallsBack);
  const ScaledCopyRun first = CalBackend::run(desc, 9, 4, {0, 0, 0, 0}, {9, 4, 0, 0}, brook::kDefaultMaxRowLength);
  plan.failCompiles = true;
  brook::testing::armFaults(plan);
  const ScaledCopyRun second = CalBackend::run(desc, 9, 4, {0, 0, 0, 0}, {9, 4, 0, 0}, brook::kDefaultMaxRowLength);
  brook::testing::disarmFaults();
  const ScaledCopyRun third = CalBackend::run(desc, 9, 4, {0, 0, 0, 0}, {9, 4, 0, 0}, brook::kDefaultMaxRowLength);
  brook::Runtime::getInstance()->selectBackend("cpu");
  for (const ScaledCopyRun* r : {&first, &second, &third}) {
    EXPECT_EQ(r->error, 0) << r->text;
    EXPECT_EQ(r->output, CalBackend::expected(9, 4, {0, 0, 0, 0}, {9, 4, 0, 0}));
  }
  const std::string ran = brook::describeEngineUsage();
  const std::string device = "OpenCL device " + choice.device->name;
  EXPECT_EQ(ran, "auto_fallback on " + device + " in the " + brook::kernelFormName(choice.form) +
                 " (1 run), on compiled native code (1 run), "
                 "on the IL interpreter (1 run), fell back from " + device + " in 2 runs: its OpenCL C does not "
                 "build: clBuildProgram failed: CL_BUILD_PROGRAM_FAILURE (-11); build log: made to fail by a test, "
                 "fell back from compiled native code in 1 run: compiling was made to fail by a test");
}

}  // namespace
