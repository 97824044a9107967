// A device run against an OpenCL table of the test's own, in which any one
// call can be made to fail: every call that can fail, failed in turn, is the
// run's error, by name, and the run leaves nothing behind (no queue or
// buffer, its kernel object back in the program's pool, no read still
// pending on a queue it released). The budget flag the kernel writes
// decides the outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/cal/domain_run.h"
#include "runtime/cal/opencl/device_runner.h"
#include "runtime/il/assembler.h"
#include "runtime/il/opencl_c/kernel_frame.h"
#include "runtime/il/opencl_c/translator.h"
#include "tests/runtime/scaled_copy_kernel.h"

namespace {

using brook::opencl::BuiltProgram;
using brook::opencl::ClApi;
using brook::opencl::DeviceRunOutcome;
using brook::il::opencl_c::KernelForm;

// What the fake OpenCL has seen and made.
struct FakeCl {
  int calls = 0;            // calls that can fail, so far
  int failAt = 0;           // the one that fails (0: none)
  const char* failed = "";  // its name, once it has failed
  int queues = 0, buffers = 0, kernels = 0, kernelsMade = 0;  // alive, and kernels made in all
  uint32_t flagWritten = 0;      // what the kernel leaves in the budget flag
  uint32_t* pendingRead = nullptr;  // a read enqueued and not yet complete
  bool releasedWithReadPending = false;
};
FakeCl fake;

cl_int outcome(const char* call) {
  if (++fake.calls != fake.failAt) return CL_SUCCESS;
  fake.failed = call;
  return CL_OUT_OF_RESOURCES;
}

template <typename Handle>
Handle made(const char* call, cl_int* status, int& alive) {
  *status = outcome(call);
  if (*status != CL_SUCCESS) return nullptr;
  ++alive;
  return reinterpret_cast<Handle>(new char);
}

template <typename Handle>
cl_int released(Handle handle, int& alive) {
  --alive;
  delete reinterpret_cast<char*>(handle);
  return CL_SUCCESS;
}

void completePendingRead() {
  if (fake.pendingRead != nullptr) *fake.pendingRead = fake.flagWritten;
  fake.pendingRead = nullptr;
}

ClApi fakeApi() {
  ClApi api;
  api.clReleaseContext = [](cl_context) -> cl_int { return CL_SUCCESS; };
  api.clReleaseProgram = [](cl_program) -> cl_int { return CL_SUCCESS; };
  api.clCreateCommandQueue = [](cl_context, cl_device_id, cl_command_queue_properties, cl_int* status) {
    return made<cl_command_queue>("clCreateCommandQueue", status, fake.queues);
  };
  api.clReleaseCommandQueue = [](cl_command_queue queue) {
    fake.releasedWithReadPending |= fake.pendingRead != nullptr;
    return released(queue, fake.queues);
  };
  api.clCreateKernel = [](cl_program, const char*, cl_int* status) {
    cl_kernel kernel = made<cl_kernel>("clCreateKernel", status, fake.kernels);
    if (kernel != nullptr) ++fake.kernelsMade;
    return kernel;
  };
  api.clReleaseKernel = [](cl_kernel kernel) { return released(kernel, fake.kernels); };
  api.clCreateBuffer = [](cl_context, cl_mem_flags, size_t, void*, cl_int* status) {
    return made<cl_mem>("clCreateBuffer", status, fake.buffers);
  };
  api.clReleaseMemObject = [](cl_mem buffer) { return released(buffer, fake.buffers); };
  api.clSetKernelArg = [](cl_kernel, cl_uint, size_t, const void*) { return outcome("clSetKernelArg"); };
  api.clGetKernelWorkGroupInfo = [](cl_kernel, cl_device_id, cl_kernel_work_group_info, size_t size, void* value,
                                    size_t*) {
    const size_t largest = 256;
    std::memcpy(value, &largest, std::min(size, sizeof largest));
    return outcome("clGetKernelWorkGroupInfo");
  };
  api.clEnqueueNDRangeKernel = [](cl_command_queue, cl_kernel, cl_uint, const size_t*, const size_t*, const size_t*,
                                  cl_uint, const cl_event*, cl_event*) { return outcome("clEnqueueNDRangeKernel"); };
  api.clEnqueueReadBuffer = [](cl_command_queue, cl_mem, cl_bool, size_t, size_t, void* into, cl_uint,
                               const cl_event*, cl_event*) {
    const cl_int status = outcome("clEnqueueReadBuffer");
    if (status == CL_SUCCESS) fake.pendingRead = static_cast<uint32_t*>(into);
    return status;
  };
  // The queue runs in order: a blocking map that succeeds completes the read before it.
  api.clEnqueueMapBuffer = [](cl_command_queue, cl_mem buffer, cl_bool, cl_map_flags, size_t, size_t, cl_uint,
                              const cl_event*, cl_event*, cl_int* status) -> void* {
    *status = outcome("clEnqueueMapBuffer");
    if (*status != CL_SUCCESS) return nullptr;
    completePendingRead();
    return buffer;
  };
  api.clEnqueueUnmapMemObject = [](cl_command_queue, cl_mem, void*, cl_uint, const cl_event*, cl_event*) {
    return outcome("clEnqueueUnmapMemObject");
  };
  api.clFinish = [](cl_command_queue) {
    const cl_int status = outcome("clFinish");
    completePendingRead();
    return status;
  };
  return api;
}

// The tests' scaled copy over a 6 x 3 domain, with its two resources and
// one constant, on a device of the fake table.
class DeviceRunFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeCl{};
    device_.api = &api_;
    device_.id = reinterpret_cast<cl_device_id>(&device_);
    device_.context = brook::opencl::ContextHandle(&api_, reinterpret_cast<cl_context>(&device_));
    layout_.columns = layout_.rowLength = kWidth;
    layout_.rows = layout_.bufferRows = kHeight;
  }

  brook::il::Result<DeviceRunOutcome> run(const BuiltProgram& built, KernelForm form) {
    const brook::il::Bindings bindings{cb0_, resources_};
    const brook::DomainRun domainRun{.program = program_.value(),
                                     .bindings = bindings,
                                     .outputLayout = layout_,
                                     .domain = brook::RunDomain{0, 0, kWidth, kHeight},
                                     .output = output_};
    return brook::opencl::runOnDevice(device_, built, form, brook::il::opencl_c::domainFrame(), domainRun);
  }

  static BuiltProgram built() {
    return BuiltProgram(brook::opencl::ProgramHandle(&api_, reinterpret_cast<cl_program>(&api_)));
  }

  static constexpr uint32_t kWidth = 6, kHeight = 3;
  static inline ClApi api_ = fakeApi();
  brook::opencl::Device device_;
  brook::il::Result<brook::il::Program> program_ = brook::il::assemble(runtimetest::kScaledCopyPlain);
  std::vector<uint32_t> table_ = std::vector<uint32_t>(kWidth, 2), source_ = std::vector<uint32_t>(kWidth * kHeight, 1);
  std::vector<std::array<uint32_t, 4>> cb0_{{7, 0, 0, 0}};
  std::vector<brook::il::Resource> resources_{{table_.data(), kWidth, 1, kWidth},
                                              {source_.data(), kWidth, kHeight, kWidth}};
  brook::BufferLayout layout_;
  std::vector<uint32_t> output_ = std::vector<uint32_t>(kWidth * kHeight, 0);
};

TEST_F(DeviceRunFaults, EveryFailingCallIsTheRunsErrorAndTheRunKeepsNothing) {
  ASSERT_TRUE(program_.ok()) << program_.error().message();
  for (const KernelForm form : {KernelForm::Element, KernelForm::LaneGroup}) {
    int failures = 0;
    for (int failAt = 1;; ++failAt) {
      SCOPED_TRACE("call " + std::to_string(failAt) + " fails");
      fake = FakeCl{};
      fake.failAt = failAt;
      brook::il::Result<DeviceRunOutcome> outcome = DeviceRunOutcome::Ok;
      {
        const BuiltProgram program = built();  // with a pool of its own, so each run makes its kernel
        outcome = run(program, form);
        EXPECT_EQ(fake.queues, 0);
        EXPECT_EQ(fake.buffers, 0);
        EXPECT_FALSE(fake.releasedWithReadPending);
      }
      EXPECT_EQ(fake.kernels, 0);  // given back to the pool, and released with the program
      if (fake.calls < failAt) {  // nothing failed: the run went through
        ASSERT_TRUE(outcome.ok()) << outcome.error().message();
        EXPECT_EQ(outcome.value(), DeviceRunOutcome::Ok);
        break;
      }
      ++failures;
      ASSERT_FALSE(outcome.ok());
      const std::string expected = std::string(fake.failed) + " failed: CL_OUT_OF_RESOURCES (-5)";
      EXPECT_EQ(outcome.error().message().substr(0, expected.size()), expected);
    }
    // A queue, a kernel, five buffers and their five arguments, the work-group
    // query, the enqueue, the read, the map, the unmap and the wait.
    EXPECT_EQ(failures, 18);
  }
}

TEST_F(DeviceRunFaults, TheBudgetFlagDecidesTheOutcomeAndKernelsAreReused) {
  ASSERT_TRUE(program_.ok()) << program_.error().message();
  const struct {
    uint32_t flag;
    DeviceRunOutcome outcome;
  } cases[] = {
      {0, DeviceRunOutcome::Ok},
      {brook::il::opencl_c::kBudgetExhausted, DeviceRunOutcome::BudgetExceeded},
      {brook::il::opencl_c::kBudgetUnsure, DeviceRunOutcome::BudgetUnsure},
      {brook::il::opencl_c::kBudgetExhausted | brook::il::opencl_c::kBudgetUnsure, DeviceRunOutcome::BudgetUnsure},
  };
  const BuiltProgram program = built();
  for (const auto& c : cases) {
    fake.flagWritten = c.flag;
    const brook::il::Result<DeviceRunOutcome> outcome = run(program, KernelForm::LaneGroup);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message();
    EXPECT_EQ(outcome.value(), c.outcome) << "flag " << c.flag;
  }
  EXPECT_EQ(fake.kernelsMade, 1);  // every later run took the kernel object the first gave back
}

}  // namespace
