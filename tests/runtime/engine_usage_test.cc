// What the "cal" backend's runs are counted as: the engine the settings
// chose, and each fallback with its reason, for passes the compiler refuses
// and for engines the fault hook makes fail. CTest runs these tests on every
// engine the device settings name.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "runtime/cal/engine_usage.h"
#include "runtime/cal/pass_engine.h"
#include "runtime/testing/fault_hook.h"
#include "tests/runtime/scaled_copy_kernel.h"
#include "tests/support/engine_usage_checks.h"

namespace {

using runtimetest::CalBackend;
using runtimetest::kScaledCopyPlain;
using runtimetest::scaledCopyDesc;
using runtimetest::ScaledCopyRun;
using testsupport::engineTheSettingsChose;
using testsupport::nothingRan;
using testsupport::usageOf;
using testsupport::usageText;

// The scaled copy, calling a tree of functions that leave its result alone
// and expand to more instructions than the compiler inlines (the translator
// to OpenCL C takes them).
std::string scaledCopyTheCompilerRefuses() {
  std::string functions;
  constexpr int kLevels = 14;
  for (int fn = 0; fn < kLevels; ++fn) {
    functions += "func " + std::to_string(fn) + "\niadd r9.x___, r9.x, l1.x\n";
    if (fn + 1 < kLevels) functions += "call " + std::to_string(fn + 1) + "\ncall " + std::to_string(fn + 1) + "\n";
    functions += "ret\n";
  }
  std::string text = kScaledCopyPlain;
  text.replace(text.find("endmain"), 0, "call 0\n");
  text.replace(text.find("\nend\n") + 1, 0, functions);
  return text;
}

// Counts from many threads at once all arrive; of many reasons, one is kept,
// and only its first line.
TEST(PassUsage, CountsFromManyThreadsAndKeepsTheFirstLineOfOneReason) {
  brook::PassUsage& usage = brook::passUsage("counted_from_threads ");
  EXPECT_EQ(&usage, &brook::passUsage("counted_from_threads "));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&usage, t] {
      for (int i = 0; i < 1000; ++i) {
        usage.countRun(i % 2 == 0 ? brook::RanOn::NativeCode : brook::RanOn::Interpreter);
        if (i % 10 == 0) usage.countFallback(brook::FellBackFrom::NativeCode, "reason of thread " + std::to_string(t) +
                                                                                  "\nsecond line");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const brook::PassUsageCounts c = usageOf("counted_from_threads");
  EXPECT_EQ(c.runsOn(brook::RanOn::NativeCode), 4000u);
  EXPECT_EQ(c.runsOn(brook::RanOn::Interpreter), 4000u);
  EXPECT_EQ(c.fallbacksFrom(brook::FellBackFrom::NativeCode), 800u);
  EXPECT_EQ(c.fallbacksFrom(brook::FellBackFrom::OpenClDevice), 0u);
  EXPECT_EQ(c.reasonFrom(brook::FellBackFrom::NativeCode).rfind("reason of thread ", 0), 0u);
  EXPECT_EQ(c.reasonFrom(brook::FellBackFrom::NativeCode).find('\n'), std::string::npos);
  EXPECT_NE(brook::describeEngineUsage().find("counted_from_threads on compiled native code (4000 runs), on the IL "
                                              "interpreter (4000 runs), fell back from compiled native code in 800 "
                                              "runs: reason of thread "),
            std::string::npos)
      << brook::describeEngineUsage();
  // A pass that has a record but never ran is not reported.
  brook::passUsage("never_ran ");
  EXPECT_EQ(brook::describeEngineUsage().find("never_ran"), std::string::npos);
}

class CalBackendUsage : public CalBackend {
 protected:
  void TearDown() override {
    brook::testing::disarmFaults();
    CalBackend::TearDown();
  }
};

// Each run counts once, on the engine the settings chose, in either
// technique, and nothing falls back.
TEST_F(CalBackendUsage, EveryRunCountsOnTheEngineTheSettingsChose) {
  const ScaledCopyRun plain = run(scaledCopyDesc(true, kScaledCopyPlain, "counted_plain "), 9, 4, {0, 0, 0, 0},
                                  {9, 4, 0, 0}, brook::kDefaultMaxRowLength);
  ASSERT_EQ(plain.error, 0) << plain.text;
  const brook::KernelDesc desc = scaledCopyDesc(true, kScaledCopyPlain, "counted_plain ");
  for (int i = 0; i < 2; ++i) ASSERT_EQ(run(desc, 9, 4, {0, 0, 0, 0}, {9, 4, 0, 0}, 4).error, 0);

  const brook::RanOn chosen = engineTheSettingsChose();
  const brook::PassUsageCounts counted = usageOf("counted_plain");
  brook::PassUsageCounts want = nothingRan("counted_plain");
  want.runs[static_cast<size_t>(chosen)] = 1;
  EXPECT_EQ(usageText(counted), usageText(want));
  // The translated pass's name is shared with the other tests: at least
  // these two runs, all on the chosen engine.
  const brook::PassUsageCounts translated = usageOf("scaled_copy_translated");
  EXPECT_GE(translated.runsOn(chosen), 2u) << usageText(translated);
  EXPECT_EQ(translated.runsOn(chosen), translated.runs[0] + translated.runs[1] + translated.runs[2] + translated.runs[3])
      << usageText(translated);
  EXPECT_NE(brook::describeEngineUsage().find("counted_plain on "), std::string::npos) << brook::describeEngineUsage();
}

// A pass the compiler refuses runs on the interpreter, with the same words,
// and says so with the compiler's reason; where the settings chose the
// interpreter or an OpenCL device, nothing falls back.
TEST_F(CalBackendUsage, APassTheCompilerRefusesRunsOnTheInterpreterAndSaysWhy) {
  const brook::RanOn chosen = engineTheSettingsChose();
  if (chosen == brook::RanOn::OpenClElements || chosen == brook::RanOn::OpenClLaneGroups) {
    GTEST_SKIP() << "the OpenCL device runs the pass: building its long kernel would take many seconds";
  }
  const std::string text = scaledCopyTheCompilerRefuses();
  const ScaledCopyRun r = run(scaledCopyDesc(false, text.c_str(), "refused_by_the_compiler "), 9, 4, {0, 0, 0, 0},
                              {9, 4, 0, 0}, brook::kDefaultMaxRowLength);
  ASSERT_EQ(r.error, 0) << r.text;
  EXPECT_EQ(r.output, expected(9, 4, {0, 0, 0, 0}, {9, 4, 0, 0}));
  const brook::PassUsageCounts c = usageOf("refused_by_the_compiler");
  EXPECT_EQ(c.runsOn(brook::RanOn::Interpreter), 1u) << usageText(c);
  if (chosen == brook::RanOn::NativeCode) {
    EXPECT_EQ(c.fallbacksFrom(brook::FellBackFrom::NativeCode), 1u) << usageText(c);
    EXPECT_NE(c.reasonFrom(brook::FellBackFrom::NativeCode).find("it does not compile: "), std::string::npos)
        << usageText(c);
    EXPECT_NE(c.reasonFrom(brook::FellBackFrom::NativeCode).find("expand"), std::string::npos) << usageText(c);
    EXPECT_NE(brook::describeEngineUsage().find("refused_by_the_compiler on the IL interpreter (1 run), fell back "
                                                "from compiled native code in 1 run: it does not compile: "),
              std::string::npos)
        << brook::describeEngineUsage();
  } else {
    EXPECT_EQ(c.fallbacksFrom(brook::FellBackFrom::NativeCode), 0u) << usageText(c);
  }
}

// The fault hook makes compiling or the device's build fail: the compiled
// form falls back to the interpreter and says why; a device the settings
// force fails the run with code 7, whatever the form, as a failed build does.
TEST_F(CalBackendUsage, InjectedEngineFailuresAreFallbacksOrErrorsAsTheSettingsSay) {
  const brook::PassEngineChoice& choice = brook::passEngine().value();
  brook::testing::FaultPlan plan;
  plan.failCompiles = true;
  plan.failDeviceBuilds = true;
  brook::testing::armFaults(plan);
  const ScaledCopyRun r = run(scaledCopyDesc(false, kScaledCopyPlain, "made_to_fail "), 9, 4, {0, 0, 0, 0},
                              {9, 4, 0, 0}, brook::kDefaultMaxRowLength);
  const brook::PassUsageCounts c = usageOf("made_to_fail");
  if (choice.engine == brook::PassEngine::OpenCl && !choice.fallsBack) {
    EXPECT_EQ(r.error, BR_ERROR_BACKEND);
    EXPECT_EQ(r.text, "Kernel Run : pass \"made_to_fail \" cannot run on the OpenCL device " + choice.device->name +
                          ": its OpenCL C does not build: clBuildProgram failed: CL_BUILD_PROGRAM_FAILURE (-11); "
                          "build log: made to fail by a test\n");
    EXPECT_EQ(r.output, std::vector<uint32_t>(36, 0xEEEEEEEE));
    EXPECT_EQ(usageText(c), usageText(nothingRan("made_to_fail")));
    return;
  }
  ASSERT_EQ(r.error, 0) << r.text;
  EXPECT_EQ(r.output, expected(9, 4, {0, 0, 0, 0}, {9, 4, 0, 0}));
  EXPECT_EQ(c.runsOn(brook::RanOn::Interpreter), 1u) << usageText(c);
  if (choice.engine == brook::PassEngine::Executor) {
    EXPECT_EQ(usageText(c), usageText([] {
      brook::PassUsageCounts want = nothingRan("made_to_fail");
      want.runs[static_cast<size_t>(brook::RanOn::Interpreter)] = 1;
      return want;
    }()));
    return;
  }
  EXPECT_EQ(c.fallbacksFrom(brook::FellBackFrom::NativeCode), 1u) << usageText(c);
  EXPECT_EQ(c.reasonFrom(brook::FellBackFrom::NativeCode), "compiling was made to fail by a test");
  if (choice.engine == brook::PassEngine::OpenCl) {
    EXPECT_EQ(c.fallbacksFrom(brook::FellBackFrom::OpenClDevice), 1u) << usageText(c);
    EXPECT_EQ(c.reasonFrom(brook::FellBackFrom::OpenClDevice),
              "its OpenCL C does not build: clBuildProgram failed: CL_BUILD_PROGRAM_FAILURE (-11); "
              "build log: made to fail by a test");
  }

  // Disarmed, the same kernel compiles after all.
  brook::testing::disarmFaults();
  const brook::KernelDesc desc = scaledCopyDesc(false, kScaledCopyPlain, "made_to_fail ");
  ASSERT_EQ(run(desc, 9, 4, {0, 0, 0, 0}, {9, 4, 0, 0}, brook::kDefaultMaxRowLength).error, 0);
  EXPECT_EQ(usageOf("made_to_fail").runsOn(engineTheSettingsChose()), 1u) << usageText(usageOf("made_to_fail"));
}

}  // namespace
