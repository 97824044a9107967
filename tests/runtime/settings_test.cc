// Settings from the environment; this executable runs with BROOK_BACKEND
// and BROOK_MAX_ROW_LENGTH set to values that are not valid.
#include <gtest/gtest.h>

#include <string>

#include "runtime/settings.h"
#include "tests/runtime/run_fixture.h"

namespace {

TEST(Settings, AnUnknownBackendFailsEveryRunOnAllItsStreams) {
  brook::Runtime& runtime = *brook::Runtime::getInstance();
  ASSERT_EQ(runtime.backend(), brook::Backend::Invalid) << "run with BROOK_BACKEND=gpu";
  runtimetest::OwnedStream gather(2, 2), output(2, 2);
  brook::Kernel kernel(runtimetest::positionTable(), brook::KERNEL_TYPE_DEFAULT);
  // Even an empty domain reports the setting rather than succeeding quietly.
  runtimetest::runPosition(kernel, 0, gather.stream, output.stream, {0, 0, 0, 0}, {0, 0, 0, 0});
  for (brook::StreamImpl* s : {gather.stream, output.stream}) {
    EXPECT_EQ(s->getErrorCode(), BR_ERROR_BACKEND);
    EXPECT_EQ(std::string(s->getErrorString()),
              "Kernel Run : unknown backend \"gpu\" in BROOK_BACKEND; use \"cpu\" or \"cal\"\n");
  }
}

TEST(Settings, SelectingABackendReplacesTheSettingAndUnknownNamesAreRefused) {
  brook::Runtime& runtime = *brook::Runtime::getInstance();
  EXPECT_FALSE(runtime.selectBackend("CPU"));
  EXPECT_FALSE(runtime.selectBackend(""));
  EXPECT_TRUE(runtime.selectBackend("cpu"));
  EXPECT_EQ(runtime.backend(), brook::Backend::Cpu);
}

TEST(Settings, AnInvalidRowLengthIsRecordedAsZero) {
  EXPECT_EQ(brook::Runtime::getInstance()->maxRowLength(), 0u);
  EXPECT_EQ(brook::Runtime::getInstance()->maxRowLengthText(), "12x");
}

TEST(Settings, ParsesTheEnvironmentValues) {
  EXPECT_EQ(brook::RuntimeSettings::parseBackend("cal"), brook::Backend::Cal);
  EXPECT_EQ(brook::RuntimeSettings::parseBackend("cpu"), brook::Backend::Cpu);
  EXPECT_EQ(brook::RuntimeSettings::parseBackend("cpu "), brook::Backend::Invalid);
}

}  // namespace
