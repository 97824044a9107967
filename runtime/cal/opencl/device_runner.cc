#include "runtime/cal/opencl/device_runner.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/il/opencl_c/translator.h"

namespace brook::opencl {
namespace {

namespace slot = il::opencl_c;

// Work-items of one work-group, side by side along a row: elements, or
// groups of lanes, each of which does kLanes elements' work.
constexpr size_t kElementGroupWidth = 64;
constexpr size_t kLaneGroupWidth = 4;

// Texels of a resource that sampling can reach: the last row ends at its width.
uint64_t reachableTexels(const il::Resource& r) { return (uint64_t{r.height} - 1) * r.rowPitch + r.width; }

// The kernel's parameter words: the domain, the output's layout, the budget,
// the resources' shapes and the constant buffer.
std::vector<uint32_t> parameters(const DomainRun& run) {
  const il::Program& program = run.program;
  std::vector<uint32_t> words(slot::constantsOffset(program) + 4 * size_t{program.constantCount}, 0u);
  words[slot::DomainX] = run.domain.x;
  words[slot::DomainY] = run.domain.y;
  words[slot::DomainWidth] = run.domain.width;
  words[slot::DomainHeight] = run.domain.height;
  words[slot::OutputColumns] = run.outputLayout.columns;
  words[slot::BufferRowLength] = run.outputLayout.rowLength;
  words[slot::Folded] = run.outputLayout.folded ? 1u : 0u;
  words[slot::BudgetLow] = static_cast<uint32_t>(run.budgetPerElement);
  words[slot::BudgetHigh] = static_cast<uint32_t>(run.budgetPerElement >> 32);
  for (size_t k = 0; k < program.resources.size(); ++k) {
    const il::Resource& r = run.bindings.resources[program.resources[k].id];
    uint32_t* shape = &words[slot::kParameterSlots + slot::kShapeWords * k];
    shape[0] = r.width;
    shape[1] = r.height;
    shape[2] = r.rowPitch;
  }
  uint32_t* cb0 = &words[slot::constantsOffset(program)];
  for (size_t k = 0; k < program.constantCount; ++k) {
    for (size_t c = 0; c < 4; ++c) cb0[4 * k + c] = run.bindings.cb0[k][c];
  }
  return words;
}

// A kernel object of the pool, given back when the run is over.
class KernelLease {
 public:
  KernelLease(KernelPool& pool, cl_kernel kernel) : pool_(pool), kernel_(kernel) {}
  ~KernelLease() {
    if (kernel_ != nullptr) pool_.giveBack(kernel_);
  }
  KernelLease(const KernelLease&) = delete;
  KernelLease& operator=(const KernelLease&) = delete;
  cl_kernel get() const { return kernel_; }

 private:
  KernelPool& pool_;
  cl_kernel kernel_;
};

// The buffers of one run, in the order of the kernel's arguments.
struct RunBuffers {
  BufferHandle out, params, flag;
  std::vector<BufferHandle> resources;
  BufferHandle frameInput;  // empty when the frame reads none
};

// One run of a built program, step by step; each step says which OpenCL
// call failed and how, and the run goes no further.
class Run {
 public:
  Run(const Device& device, const BuiltProgram& built, il::opencl_c::KernelForm form)
      : device_(device), api_(*device.api), built_(built), lanes_(il::opencl_c::runsLaneGroups(form)) {}

  // A command queue of its own and a kernel object of the pool.
  il::Result<> start() {
    cl_int status = CL_SUCCESS;
    queue_ = QueueHandle(&api_, api_.clCreateCommandQueue(device_.context.get(), device_.id, 0, &status));
    if (il::Result<> made = checked("clCreateCommandQueue", status); !made) return made;
    il::Result<cl_kernel> kernel =
        built_.kernels.acquire(api_, built_.program.value().get(), il::opencl_c::kKernelName);
    if (!kernel.ok()) return kernel.error();
    kernel_.emplace(built_.kernels, kernel.value());
    return {};
  }

  // The output and the resources are used in place; the parameters and the
  // frame's input are copied.
  il::Result<> makeBuffers(const DomainRun& run, const std::vector<uint32_t>& words) {
    const std::span<uint32_t> output = run.output;
    const std::span<const uint32_t> frameInput = run.frameInput;
    const uint32_t exhausted = 0;
    il::Result<> made =
        buffer(b_.out, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, output.size_bytes(), output.data(), "the output");
    if (made) {
      made = buffer(b_.params, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, words.size() * sizeof(uint32_t),
                    words.data(), "the parameters");
    }
    if (made) {
      made = buffer(b_.flag, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, sizeof exhausted, &exhausted,
                    "the budget flag");
    }
    for (size_t k = 0; made && k < run.program.resources.size(); ++k) {
      const il::Resource& r = run.bindings.resources[run.program.resources[k].id];
      made = buffer(b_.resources.emplace_back(), CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR,
                    reachableTexels(r) * sizeof(uint32_t), r.data, "a resource");
    }
    if (made && !frameInput.empty()) {
      made = buffer(b_.frameInput, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, frameInput.size_bytes(),
                    frameInput.data(), "the frame's input");
    }
    return made;
  }

  il::Result<> setArguments() {
    cl_uint index = 0;
    il::Result<> set;
    const auto setNext = [&](const BufferHandle& buffer) {
      const cl_mem memory = buffer.get();
      if (set) set = checked("clSetKernelArg", api_.clSetKernelArg(kernel_->get(), index++, sizeof memory, &memory));
    };
    setNext(b_.out);
    setNext(b_.params);
    setNext(b_.flag);
    for (const BufferHandle& resource : b_.resources) setNext(resource);
    if (b_.frameInput) setNext(b_.frameInput);
    return set;
  }

  // Work-groups of one row segment, the same for every run: a device that
  // compiles code per work-group size (as CPU devices do) then compiles once.
  il::Result<> enqueue(size_t columns, size_t rows) {
    size_t largestGroup = 0;
    if (il::Result<> asked = checked("clGetKernelWorkGroupInfo",
                                     api_.clGetKernelWorkGroupInfo(kernel_->get(), device_.id,
                                                                   CL_KERNEL_WORK_GROUP_SIZE, sizeof largestGroup,
                                                                   &largestGroup, nullptr));
        !asked) {
      return asked;
    }
    const size_t group = std::max<size_t>(1, std::min(lanes_ ? kLaneGroupWidth : kElementGroupWidth, largestGroup));
    const size_t local[2] = {group, 1};
    const size_t global[2] = {(columns + group - 1) / group * group, rows};
    return checked("clEnqueueNDRangeKernel", api_.clEnqueueNDRangeKernel(queue_.get(), kernel_->get(), 2, nullptr,
                                                                          global, local, 0, nullptr, nullptr));
  }

  // The flag's read completes with the map, which the queue runs after it:
  // one wait for both. Mapping brings the results into the stream's own
  // memory, where the buffer lives; unmapping hands it back before the
  // buffer is released.
  il::Result<> readBack(size_t outputBytes, uint32_t& flagWord) {
    if (il::Result<> read = checked("clEnqueueReadBuffer",
                                    api_.clEnqueueReadBuffer(queue_.get(), b_.flag.get(), CL_FALSE, 0,
                                                             sizeof flagWord, &flagWord, 0, nullptr, nullptr));
        !read) {
      return read;
    }
    cl_int status = CL_SUCCESS;
    void* mapped = api_.clEnqueueMapBuffer(queue_.get(), b_.out.get(), CL_TRUE, CL_MAP_READ, 0, outputBytes, 0,
                                           nullptr, nullptr, &status);
    il::Result<> done = checked("clEnqueueMapBuffer", status);
    if (done) {
      done = checked("clEnqueueUnmapMemObject",
                     api_.clEnqueueUnmapMemObject(queue_.get(), b_.out.get(), mapped, 0, nullptr, nullptr));
    }
    if (done) done = checked("clFinish", api_.clFinish(queue_.get()));
    // The pending read writes flagWord: no return before the queue is done.
    if (!done) api_.clFinish(queue_.get());
    return done;
  }

 private:
  // A buffer over host memory, kept in `into`.
  il::Result<> buffer(BufferHandle& into, cl_mem_flags flags, size_t bytes, const void* host, const char* what) {
    cl_int status = CL_SUCCESS;
    cl_mem memory = api_.clCreateBuffer(device_.context.get(), flags, bytes, const_cast<void*>(host), &status);
    if (status != CL_SUCCESS) return il::errorOf(failureText("clCreateBuffer", status) + " for " + what);
    into = BufferHandle(&api_, memory);
    return {};
  }

  const Device& device_;
  const ClApi& api_;
  const BuiltProgram& built_;
  const bool lanes_;
  QueueHandle queue_;
  std::optional<KernelLease> kernel_;  // released before the queue
  RunBuffers b_;
};

// Lane groups index a resource with 32-bit words.
bool laneGroupsReachEveryTexel(const il::Program& program, const il::Bindings& bindings) {
  return std::all_of(program.resources.begin(), program.resources.end(), [&](const il::ResourceDecl& decl) {
    return reachableTexels(bindings.resources[decl.id]) <= std::numeric_limits<uint32_t>::max();
  });
}

}  // namespace

il::Result<DeviceRunOutcome> runOnDevice(const Device& device, const BuiltProgram& built, il::opencl_c::KernelForm form,
                                         const il::opencl_c::KernelFrame& frame, const DomainRun& run) {
  if (il::opencl_c::runsLaneGroups(form) && !laneGroupsReachEveryTexel(run.program, run.bindings)) {
    return il::errorOf("a resource of 2^32 texels or more cannot be sampled by lane groups");
  }
  const std::vector<uint32_t> words = parameters(run);
  const auto [columns, rows] = frame.workItems(run.domain.width, run.domain.height, form);
  const std::lock_guard turn(device.runLock);
  Run steps(device, built, form);
  uint32_t flagWord = 0;
  il::Result<> ran = steps.start();
  if (ran) ran = steps.makeBuffers(run, words);
  if (ran) ran = steps.setArguments();
  if (ran) ran = steps.enqueue(columns, rows);
  if (ran) ran = steps.readBack(run.output.size_bytes(), flagWord);
  if (!ran) return ran.error();
  if ((flagWord & il::opencl_c::kBudgetUnsure) != 0) return DeviceRunOutcome::BudgetUnsure;
  if ((flagWord & il::opencl_c::kBudgetExhausted) != 0) return DeviceRunOutcome::BudgetExceeded;
  return DeviceRunOutcome::Ok;
}

}  // namespace brook::opencl
