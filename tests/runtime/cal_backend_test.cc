// The "cal" backend running small IL kernels written for these tests, in
// both buffer layouts, and reporting what it cannot run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/cal/opencl/device.h"
#include "runtime/cal/pass_engine.h"
#include "runtime/settings.h"
#include "tests/runtime/scaled_copy_kernel.h"

namespace {

using runtimetest::CalBackend;
using runtimetest::kScaledCopyPlain;
using runtimetest::scaledCopyDesc;
using runtimetest::ScaledCopyRun;

TEST_F(CalBackend, RunsBothTechniquesToTheSameWords) {
  const brook::KernelDesc desc = scaledCopyDesc();
  struct Case {
    uint32_t width, height, maxRow;
    uint4 offset, size;
  };
  const Case cases[] = {
      {9, 4, brook::kDefaultMaxRowLength, {0, 0, 0, 0}, {9, 4, 0, 0}},  // technique 0
      {9, 4, 9, {2, 1, 0, 0}, {6, 2, 0, 0}},                           // exactly fits: technique 0
      {9, 4, 4, {0, 0, 0, 0}, {9, 4, 0, 0}},                           // folded into rows of 4
      {9, 4, 5, {3, 1, 0, 0}, {5, 3, 0, 0}},                           // folded, part of the stream
      {70, 3, 8, {1, 0, 0, 0}, {67, 3, 0, 0}},                         // several batches, folded
      {13, 11, 1, {0, 0, 0, 0}, {13, 11, 0, 0}},                       // rows of a single element
  };
  for (const Case& c : cases) {
    const ScaledCopyRun r = run(desc, c.width, c.height, c.offset, c.size, c.maxRow);
    EXPECT_EQ(r.error, 0) << r.text;
    EXPECT_EQ(r.output, expected(c.width, c.height, c.offset, c.size))
        << c.width << "x" << c.height << " rows of " << c.maxRow;
  }
}

TEST_F(CalBackend, ReportsWhatItCannotRunOnTheStreams) {
  const uint4 origin{0, 0, 0, 0}, all{6, 2, 0, 0};

  const ScaledCopyRun noTranslation = run(scaledCopyDesc(false), 6, 2, origin, all, 4);
  EXPECT_EQ(noTranslation.error, BR_ERROR_BACKEND);
  EXPECT_NE(noTranslation.text.find("no address-translating technique"), std::string::npos) << noTranslation.text;

  const std::string broken = std::string(kScaledCopyPlain).replace(std::string(kScaledCopyPlain).find("imul"), 4, "imull");
  const ScaledCopyRun bad = run(scaledCopyDesc(true, broken.c_str()), 6, 2, origin, all, 64);
  EXPECT_EQ(bad.error, BR_ERROR_KERNEL);
  EXPECT_NE(bad.text.find("\"scaled_copy_plain \" does not assemble: line 16, column 1"), std::string::npos) << bad.text;
  EXPECT_NE(bad.text.find("imull"), std::string::npos) << bad.text;
  EXPECT_EQ(bad.output, std::vector<uint32_t>(12, 0xEEEEEEEE));

  const ScaledCopyRun badRow = run(scaledCopyDesc(), 6, 2, origin, all, 0);
  EXPECT_EQ(badRow.error, BR_ERROR_BACKEND);
  EXPECT_NE(badRow.text.find("BROOK_MAX_ROW_LENGTH"), std::string::npos);
}

TEST_F(CalBackend, AnEndlessLoopEndsTheRunWithAnError) {
  const char* endless = R"(il_ps_2_0
dcl_literal l0, 0x00000000, 0x00000000, 0x00000000, 0x00000000
dcl_output_usage(generic) o0.xyzw
dcl_resource_id(0)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(1)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_cb cb0[1]
whileloop
ieq r0.x___, l0.x, l0.x
break_logicalz r0.x
endloop
mov o0, l0
endmain
end
)";
  const ScaledCopyRun r = run(scaledCopyDesc(true, endless), 200, 3, {0, 0, 0, 0}, {200, 3, 0, 0}, 1024);
  EXPECT_EQ(r.error, BR_ERROR_KERNEL);
  EXPECT_NE(r.text.find("exceeded its budget"), std::string::npos) << r.text;
}

// Where pass programs run is read once from BROOK_CAL_DEVICE, and the form
// of the OpenCL kernels from BROOK_CAL_KERNEL_FORM; CTest runs this file's
// tests again with the OpenCL device forced in each form, with either setting
// unknown, and with OpenCL forced where no platform is installed. A setting
// that cannot be served fails every run like the backend's other settings.
TEST_F(CalBackend, TheDeviceSettingDecidesWhereProgramsRun) {
  const brook::CalDeviceSetting& setting = brook::calDevice();
  const brook::CalKernelFormSetting& form = brook::calKernelForm();
  const ScaledCopyRun r = run(scaledCopyDesc(), 9, 4, {0, 0, 0, 0}, {9, 4, 0, 0}, 4);
  // Only a setting that names OpenCL starts the driver.
  const bool opencl = setting.device == brook::CalDevice::OpenCl;
  const brook::il::Result<const brook::opencl::Device*>* any =
      opencl ? &brook::opencl::findDevice(brook::opencl::DeviceSearch::AnyDevice) : nullptr;
  if (setting.device == brook::CalDevice::Invalid) {
    EXPECT_EQ(r.error, BR_ERROR_BACKEND);
    EXPECT_EQ(r.text, "Kernel Run : unknown device \"" + setting.name +
                          "\" in BROOK_CAL_DEVICE; use \"auto\", \"opencl\", \"compiled\" or \"interpreter\"\n");
  } else if (opencl && !any->ok()) {
    EXPECT_EQ(r.error, BR_ERROR_BACKEND);
    EXPECT_EQ(r.text, "Kernel Run : BROOK_CAL_DEVICE is \"opencl\" but " + any->error().message() + "\n");
    EXPECT_EQ(r.output, std::vector<uint32_t>(36, 0xEEEEEEEE));
  } else if (form.form == brook::CalKernelForm::Invalid) {
    EXPECT_EQ(r.error, BR_ERROR_BACKEND);
    EXPECT_EQ(r.text, "Kernel Run : unknown kernel form \"" + form.name +
                          "\" in BROOK_CAL_KERNEL_FORM; use \"auto\", \"element\" or \"lanes\"\n");
    EXPECT_EQ(r.output, std::vector<uint32_t>(36, 0xEEEEEEEE));
  } else {
    EXPECT_EQ(r.error, 0) << r.text;
    EXPECT_EQ(r.output, expected(9, 4, {0, 0, 0, 0}, {9, 4, 0, 0}));
    const std::string engine = brook::passEngineDescription();
    if (opencl) {
      // pocl's CPU device takes lane groups unless the setting says otherwise.
      const char* expectedForm = form.form == brook::CalKernelForm::Element ? "element form"
                                 : form.form == brook::CalKernelForm::Lanes ? "lane-group form"
                                 : brook::kernelFormName(any->value()->form);
      EXPECT_EQ(engine, "OpenCL device " + any->value()->name + ", " + expectedForm);
    } else if (setting.device == brook::CalDevice::Interpreter) {
      EXPECT_EQ(engine, "IL interpreter");
    }
  }
}

}  // namespace
