#include "runtime/cal/opencl/device_runner.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/il/opencl/translator.h"

namespace brook::opencl {
namespace {

namespace slot = il::opencl;

// Work-items of one work-group, side by side along a row: elements, or
// groups of lanes, each of which does kLanes elements' work.
constexpr size_t kElementGroupWidth = 64;
constexpr size_t kLaneGroupWidth = 4;

// Texels of a resource that sampling can reach: the last row ends at its width.
uint64_t reachableTexels(const il::Resource& r) { return (uint64_t{r.height} - 1) * r.rowPitch + r.width; }

std::vector<uint32_t> parameters(const il::Program& program, const il::Bindings& bindings,
                                 const BufferLayout& outputLayout, const RunDomain& domain, uint64_t budget) {
  std::vector<uint32_t> words(slot::constantsOffset(program) + 4 * size_t{program.constantCount}, 0u);
  words[slot::DomainX] = domain.x;
  words[slot::DomainY] = domain.y;
  words[slot::DomainWidth] = domain.width;
  words[slot::DomainHeight] = domain.height;
  words[slot::OutputColumns] = outputLayout.columns;
  words[slot::BufferRowLength] = outputLayout.rowLength;
  words[slot::Folded] = outputLayout.folded ? 1u : 0u;
  words[slot::BudgetLow] = static_cast<uint32_t>(budget);
  words[slot::BudgetHigh] = static_cast<uint32_t>(budget >> 32);
  for (size_t k = 0; k < program.resources.size(); ++k) {
    const il::Resource& r = bindings.resources[program.resources[k].id];
    uint32_t* shape = &words[slot::kParameterSlots + slot::kShapeWords * k];
    shape[0] = r.width;
    shape[1] = r.height;
    shape[2] = r.rowPitch;
  }
  uint32_t* cb0 = &words[slot::constantsOffset(program)];
  for (size_t k = 0; k < program.constantCount; ++k) {
    for (size_t c = 0; c < 4; ++c) cb0[4 * k + c] = bindings.cb0[k][c];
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

class Run {
 public:
  Run(const Device& device) : device_(device), api_(*device.api) {}

  // A buffer over host memory, or an empty handle with error_ set.
  BufferHandle buffer(cl_mem_flags flags, size_t bytes, const void* host, const char* what) {
    cl_int status = CL_SUCCESS;
    cl_mem memory = api_.clCreateBuffer(device_.context.get(), flags, bytes, const_cast<void*>(host), &status);
    if (status != CL_SUCCESS) fail(failureText("clCreateBuffer", status) + " for " + what);
    return BufferHandle(&api_, status == CL_SUCCESS ? memory : nullptr);
  }
  bool check(const char* call, cl_int status) {
    if (status != CL_SUCCESS) fail(failureText(call, status));
    return status == CL_SUCCESS;
  }
  void fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
  }
  const std::string& error() const { return error_; }

 private:
  const Device& device_;
  const ClApi& api_;
  std::string error_;
};

}  // namespace

DeviceRunResult runOnDevice(const Device& device, const BuiltProgram& built, const il::Program& program,
                            const il::Bindings& bindings, const BufferLayout& outputLayout, const RunDomain& domain,
                            std::span<uint32_t> output, uint64_t budgetPerElement, il::opencl::KernelForm form,
                            const il::opencl::KernelFrame& frame, std::span<const uint32_t> frameInput) {
  const ClApi& api = *device.api;
  Run run(device);
  DeviceRunResult result;
  const auto failed = [&] {
    result.error = run.error();
    return result;
  };

  const bool lanes = il::opencl::runsLaneGroups(form);
  for (const il::ResourceDecl& decl : program.resources) {
    if (lanes && reachableTexels(bindings.resources[decl.id]) > std::numeric_limits<uint32_t>::max()) {
      result.error = "a resource of 2^32 texels or more cannot be sampled by lane groups";
      return result;
    }
  }

  const std::lock_guard turn(device.runLock);
  cl_int status = CL_SUCCESS;
  QueueHandle queue(&api, api.clCreateCommandQueue(device.context.get(), device.id, 0, &status));
  if (!run.check("clCreateCommandQueue", status)) return failed();
  KernelLease kernel(built.kernels, built.kernels.acquire(api, built.program.get(), il::opencl::kKernelName, status));
  if (!run.check("clCreateKernel", status)) return failed();

  const std::vector<uint32_t> words = parameters(program, bindings, outputLayout, domain, budgetPerElement);
  const uint32_t exhausted = 0;
  const size_t outputBytes = output.size_bytes();
  BufferHandle out = run.buffer(CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, outputBytes, output.data(), "the output");
  BufferHandle params = run.buffer(CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, words.size() * sizeof(uint32_t),
                                   words.data(), "the parameters");
  BufferHandle flag =
      run.buffer(CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, sizeof exhausted, &exhausted, "the budget flag");
  std::vector<BufferHandle> resources;
  for (const il::ResourceDecl& decl : program.resources) {
    const il::Resource& r = bindings.resources[decl.id];
    const size_t bytes = reachableTexels(r) * sizeof(uint32_t);
    resources.push_back(run.buffer(CL_MEM_READ_ONLY | CL_MEM_USE_HOST_PTR, bytes, r.data, "a resource"));
  }
  BufferHandle frameBuffer;
  if (!frameInput.empty()) {
    frameBuffer = run.buffer(CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, frameInput.size_bytes(), frameInput.data(),
                             "the frame's input");
  }
  if (!run.error().empty()) return failed();

  const auto setBuffer = [&](cl_uint index, const BufferHandle& buffer) {
    const cl_mem memory = buffer.get();
    return run.check("clSetKernelArg", api.clSetKernelArg(kernel.get(), index, sizeof memory, &memory));
  };
  bool ok = setBuffer(0, out) && setBuffer(1, params) && setBuffer(2, flag);
  for (size_t k = 0; ok && k < resources.size(); ++k) ok = setBuffer(static_cast<cl_uint>(3 + k), resources[k]);
  if (ok && frameBuffer) ok = setBuffer(static_cast<cl_uint>(3 + resources.size()), frameBuffer);
  if (!ok) return failed();

  size_t largestGroup = 0;
  if (!run.check("clGetKernelWorkGroupInfo",
                 api.clGetKernelWorkGroupInfo(kernel.get(), device.id, CL_KERNEL_WORK_GROUP_SIZE,
                                              sizeof largestGroup, &largestGroup, nullptr))) {
    return failed();
  }
  // Work-groups of one row segment, the same for every run: a device that
  // compiles code per work-group size (as CPU devices do) then compiles once.
  const size_t group = std::max<size_t>(1, std::min(lanes ? kLaneGroupWidth : kElementGroupWidth, largestGroup));
  const size_t local[2] = {group, 1};
  const auto groups = [](size_t n, size_t size) { return (n + size - 1) / size; };
  const auto [columns, rows] = frame.workItems(domain.width, domain.height, form);
  const size_t global[2] = {groups(columns, group) * group, rows};
  if (!run.check("clEnqueueNDRangeKernel",
                 api.clEnqueueNDRangeKernel(queue.get(), kernel.get(), 2, nullptr, global, local, 0, nullptr,
                                            nullptr))) {
    return failed();
  }
  // The flag's read completes with the map, which the queue runs after it:
  // one wait for both. Mapping brings the results into the stream's own
  // memory, where the buffer lives; unmapping hands it back before the
  // buffer is released.
  uint32_t flagWord = 0;
  if (!run.check("clEnqueueReadBuffer", api.clEnqueueReadBuffer(queue.get(), flag.get(), CL_FALSE, 0, sizeof flagWord,
                                                                &flagWord, 0, nullptr, nullptr))) {
    return failed();
  }
  // The pending read writes flagWord: no return before the queue is done.
  const auto drained = [&] {
    api.clFinish(queue.get());
    return failed();
  };
  void* mapped = api.clEnqueueMapBuffer(queue.get(), out.get(), CL_TRUE, CL_MAP_READ, 0, outputBytes, 0, nullptr,
                                        nullptr, &status);
  if (!run.check("clEnqueueMapBuffer", status)) return drained();
  if (!run.check("clEnqueueUnmapMemObject",
                 api.clEnqueueUnmapMemObject(queue.get(), out.get(), mapped, 0, nullptr, nullptr)) ||
      !run.check("clFinish", api.clFinish(queue.get()))) {
    return drained();
  }
  result.budgetExceeded = (flagWord & il::opencl::kBudgetExhausted) != 0;
  result.budgetUnsure = (flagWord & il::opencl::kBudgetUnsure) != 0;
  return result;
}

}  // namespace brook::opencl
