// The native compiler's LLVM and the OpenCL device's own compiler in one
// process, in both orders: CTest runs each test in a process of its own, so
// the first compiler used is the one the test names first.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kernels/pass_programs.h"
#include "runtime/cal/buffer_layout.h"
#include "runtime/cal/opencl/device.h"
#include "runtime/cal/opencl/device_runner.h"
#include "runtime/cal/opencl/program_cache.h"
#include "runtime/il/jit/compiled_program.h"
#include "runtime/il/opencl_c/kernel_frame.h"
#include "runtime/il/opencl_c/translator.h"
#include "tests/il/engine_test_material.h"

namespace brook::il::iltest {
namespace {

// Runs one pass through both the native compiler and the OpenCL device and requires identical
// output words. native() compiles and runs it in batches; onDevice() translates it to OpenCL C,
// builds that and runs it over the same 24x5 domain. Both return the words row by row, so the
// vectors compare directly. Each test calls one engine, then the other, then the first again,
// which shows whether the second compiler disturbed the first.
constexpr uint32_t kWidth = 24, kHeight = 5;

struct Pass {
  Program program;
  Inputs inputs;
};

// Called once per test, so that all three runs there share the same program and inputs.
Pass pass() {
  Pass p{assembleOrFail(kernels::kKernel1Technique0Program), {}};
  Words words(5);
  // The inputs are made to suit the program, so p.program has to be set first.
  p.inputs = randomInputs(p.program, words, Profile::SmallIntegers);
  return p;
}

// Failures are reported with EXPECT because ASSERT needs a function returning void. After a failed
// compile the words come back as zeros.
std::vector<uint32_t> native(const Pass& p) {
  const auto compiled = jit::compile(p.program);
  EXPECT_TRUE(compiled.ok()) << (compiled.ok() ? "" : compiled.error().message());
  std::vector<uint32_t> words(size_t{kWidth} * kHeight);
  if (!compiled.ok()) return words;
  std::vector<float> vx, vy;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // Positions are pixel centres, and x varies fastest: pixel (x, y) is element y * 24 + x, the
      // order the device's buffer uses.
      vx.push_back(static_cast<float>(x) + 0.5f);
      vy.push_back(static_cast<float>(y) + 0.5f);
    }
  }
  // The 120 elements go in chunks of at most kBatch, the last one possibly shorter. Positions and
  // output advance by the same offset, which keeps each word with its pixel.
  for (size_t first = 0; first < words.size(); first += kBatch) {
    const size_t n = std::min(kBatch, words.size() - first);
    EXPECT_EQ(compiled.value()->runBatch(p.inputs.view(), vx.data() + first, vy.data() + first, n,
                                         words.data() + first),
              RunStatus::Ok);
  }
  return words;
}

std::vector<uint32_t> onDevice(const Pass& p) {
  const auto& search = brook::opencl::findDevice(brook::opencl::DeviceSearch::AnyDevice);
  EXPECT_TRUE(search.ok()) << (search.ok() ? std::string() : search.error().message());
  const brook::opencl::Device* device = search.ok() ? search.value() : nullptr;
  std::vector<uint32_t> words(size_t{kWidth} * kHeight);
  if (device == nullptr) return words;
  const il::Result<std::string> translation = 
      il::opencl_c::translate(p.program, il::opencl_c::hostDefaultNaN(), device->form);
  EXPECT_TRUE(translation.ok()) << translation.error().message();
  if (!translation.ok()) return words;
  const auto built = brook::opencl::builtProgram(*device, translation.value());
  EXPECT_TRUE(built->program.ok()) << built->program.error().message();
  if (!built->program.ok()) return words;
  // Row length equals the column count, so the rows have no gap between them and the buffer
  // matches native()'s word for word.
  BufferLayout layout;
  layout.columns = layout.rowLength = kWidth;
  layout.rows = layout.bufferRows = kHeight;
  const il::Bindings bindings = p.inputs.view();
  const il::Result<brook::opencl::DeviceRunOutcome> outcome = brook::opencl::runOnDevice(
      *device, *built, device->form, il::opencl_c::domainFrame(),
      {.program = p.program, .bindings = bindings, .outputLayout = layout,
       .domain = RunDomain{0, 0, kWidth, kHeight}, .output = words});
  EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? std::string() : outcome.error().message());
  // A successful call is not enough: the outcome it carries must also be Ok.
  EXPECT_TRUE(outcome.ok() && outcome.value() == brook::opencl::DeviceRunOutcome::Ok);
  return words;
}

TEST(TwoCompilers, NativeCodeFirstThenTheOpenClDevice) {
  if (!jit::compilerAvailable()) GTEST_SKIP() << "built without the native compiler";
  const Pass p = pass();
  const std::vector<uint32_t> first = native(p);
  EXPECT_EQ(onDevice(p), first);
  // Runs the native path once more, now that the device's compiler has been used in this process.
  EXPECT_EQ(native(p), first);
}

TEST(TwoCompilers, TheOpenClDeviceFirstThenNativeCode) {
  if (!jit::compilerAvailable()) GTEST_SKIP() << "built without the native compiler";
  const Pass p = pass();
  const std::vector<uint32_t> first = onDevice(p);
  EXPECT_EQ(native(p), first);
  EXPECT_EQ(onDevice(p), first);
}

}  // namespace
}  // namespace brook::il::iltest
