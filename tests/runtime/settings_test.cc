// Settings from the environment; this executable runs with BROOK_BACKEND
// and BROOK_MAX_ROW_LENGTH set to values that are not valid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "runtime/setting_problems.h"
#include "runtime/settings.h"
#include "tests/runtime/run_fixture.h"

namespace {

// Needs the backend as the environment set it, so it has to run before the test below that selects
// "cpu" on the same Runtime.
TEST(Settings, AnUnknownBackendFailsEveryRunOnAllItsStreams) {
  brook::Runtime& runtime = *brook::Runtime::getInstance();
  ASSERT_EQ(runtime.backend(), brook::Backend::Invalid) << "run with BROOK_BACKEND=gpu";
  runtimetest::OwnedStream gather(2, 2), output(2, 2);
  brook::Kernel kernel(runtimetest::positionTable(), brook::KERNEL_TYPE_DEFAULT);
  // Even an empty domain reports the setting rather than succeeding quietly.
  runtimetest::runPosition(kernel, 0, gather.stream, output.stream, {0, 0, 0, 0}, {0, 0, 0, 0});
  // The gather stream carries the error as well as the output, so a caller can find it on either
  // one.
  for (brook::StreamImpl* s : {gather.stream, output.stream}) {
    EXPECT_EQ(s->getErrorCode(), BR_ERROR_BACKEND);
    EXPECT_EQ(std::string(s->getErrorString()),
              "Kernel Run : unknown backend \"gpu\" in BROOK_BACKEND; use \"cpu\" or \"cal\"\n");
  }
}

TEST(Settings, TheProblemsListTheRefusedBackendAndTheUnusedRowLength) {
  ASSERT_EQ(brook::Runtime::getInstance()->backend(), brook::Backend::Invalid) << "run with BROOK_BACKEND=gpu";
  // The row length belongs to the cal backend, which does not run: a warning.
  EXPECT_EQ(brook::settingProblems(),
            (std::vector<std::string>{
                "error: unknown backend \"gpu\" in BROOK_BACKEND; use \"cpu\" or \"cal\"",
                "warning: BROOK_MAX_ROW_LENGTH is not a positive integer: \"12x\" (backend gpu does not use it)"}));
}

// Changes the shared Runtime for the rest of the process: after it the backend is Cpu, and the
// checks for Invalid above would no longer hold.
TEST(Settings, SelectingABackendReplacesTheSettingAndUnknownNamesAreRefused) {
  brook::Runtime& runtime = *brook::Runtime::getInstance();
  // Names are matched by case, and an empty name is refused instead of standing for a default.
  EXPECT_FALSE(runtime.selectBackend("CPU"));
  EXPECT_FALSE(runtime.selectBackend(""));
  EXPECT_TRUE(runtime.selectBackend("cpu"));
  EXPECT_EQ(runtime.backend(), brook::Backend::Cpu);
}

// Zero can't be a valid row length, since only positive integers are accepted, so it marks the
// refused value. The text is kept beside it for messages. Selecting a backend in the test above
// does not disturb either.
TEST(Settings, AnInvalidRowLengthIsRecordedAsZero) {
  EXPECT_EQ(brook::Runtime::getInstance()->maxRowLength(), 0u);
  EXPECT_EQ(brook::Runtime::getInstance()->maxRowLengthText(), "12x");
}

// A value provided by the host wins over the environment variable of the same name, and source
// then gives the name the host used. Both values stay set after the test, so the variable names
// used here should not be shared with other tests.
TEST(Settings, AValueIsNamedAsItWasGiven) {
  EXPECT_FALSE(brook::readSetting("MATTEGEN_TEST_UNSET").has_value());
  ::setenv("MATTEGEN_TEST_SETTING", "from the environment", 1);
  const std::optional<brook::SettingRead> fromEnvironment = brook::readSetting("MATTEGEN_TEST_SETTING");
  ASSERT_TRUE(fromEnvironment.has_value());
  EXPECT_EQ(fromEnvironment->value, "from the environment");
  EXPECT_EQ(fromEnvironment->source, "MATTEGEN_TEST_SETTING");
  // The variable is still set in the environment at this point, which is what makes the next read
  // a test of precedence.
  brook::provideSetting("MATTEGEN_TEST_SETTING", "from the host", "mattegen.test.setting");
  const std::optional<brook::SettingRead> fromHost = brook::readSetting("MATTEGEN_TEST_SETTING");
  ASSERT_TRUE(fromHost.has_value());
  EXPECT_EQ(fromHost->value, "from the host");
  EXPECT_EQ(fromHost->source, "mattegen.test.setting");
  EXPECT_EQ(brook::settingValue("MATTEGEN_TEST_SETTING"), "from the host");
}

// Works on settings objects of its own and leaves the Runtime alone, so it does not depend on the
// environment or on the order of tests. In each group a default object gives an empty message,
// which means no error.
TEST(Settings, EachRefusedValueIsExplainedWithTheNameItCameUnder) {
  brook::RuntimeSettings settings;
  EXPECT_EQ(brook::backendError(settings), "");
  EXPECT_EQ(brook::maxRowLengthError(settings), "");
  settings.backend = brook::Backend::Invalid;
  settings.backendName = "gpu";
  settings.backendSource = "brook.backend";
  // No source is set for the row length, so the message falls back on the environment variable's
  // name, while the backend's message uses the source given above. The native code and kernel form
  // groups below rely on the same default.
  settings.maxRowLengthValid = false;
  settings.maxRowLengthText = "12x";
  EXPECT_EQ(brook::backendError(settings), "unknown backend \"gpu\" in brook.backend; use \"cpu\" or \"cal\"");
  EXPECT_EQ(brook::maxRowLengthError(settings), "BROOK_MAX_ROW_LENGTH is not a positive integer: \"12x\"");

  brook::CalNativeCodeSetting nativeCode;
  EXPECT_EQ(brook::calNativeCodeError(nativeCode), "");
  nativeCode.valid = false;
  nativeCode.text = "yes";
  EXPECT_EQ(brook::calNativeCodeError(nativeCode), "unknown value \"yes\" in BROOK_CAL_JIT; use \"0\" or \"1\"");

  brook::CalDeviceSetting device;
  EXPECT_EQ(brook::calDeviceError(device), "");
  // The Invalid value marks the device as refused; name and source only supply the words of the
  // message.
  device.device = brook::CalDevice::Invalid;
  device.name = "bogus";
  device.source = "brook.cal.device";
  EXPECT_EQ(brook::calDeviceError(device), "unknown device \"bogus\" in brook.cal.device; use \"auto\", \"opencl\", "
                                           "\"compiled\" or \"interpreter\"");

  brook::CalKernelFormSetting form;
  EXPECT_EQ(brook::calKernelFormError(form), "");
  form.form = brook::CalKernelForm::Invalid;
  form.name = "wide";
  EXPECT_EQ(brook::calKernelFormError(form),
            "unknown kernel form \"wide\" in BROOK_CAL_KERNEL_FORM; use \"auto\", \"element\" or \"lanes\"");
}

// Parsing compares the whole text without trimming, so "cpu" with a trailing space is Invalid.
TEST(Settings, ParsesTheEnvironmentValues) {
  EXPECT_EQ(brook::RuntimeSettings::parseBackend("cal"), brook::Backend::Cal);
  EXPECT_EQ(brook::RuntimeSettings::parseBackend("cpu"), brook::Backend::Cpu);
  EXPECT_EQ(brook::RuntimeSettings::parseBackend("cpu "), brook::Backend::Invalid);
}

}  // namespace
