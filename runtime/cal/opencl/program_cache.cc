#include "runtime/cal/opencl/program_cache.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/cal/opencl/signal_handlers.h"

namespace brook::opencl {
namespace {

// Exact IEEE results: no relaxed or fast math, no denormal flushing, and
// contraction stays off (the kernels also say so with FP_CONTRACT). The
// instruction set has no float division or square root, so their rounding
// options do not matter. No warnings: generated code declares values it may not use, and some
// devices print every warning.
constexpr const char* kBuildOptions = "-cl-std=CL1.2 -w";

// How much of a failed build's log goes into the error text.
constexpr size_t kLogExcerpt = 600;

struct CacheEntry {
  std::once_flag once;
  std::optional<BuiltProgram> built;  // set by the first caller
};

std::atomic<int64_t> buildNanoseconds{0};

std::string buildLog(const Device& device, cl_program program) {
  size_t size = 0;
  if (device.api->clGetProgramBuildInfo(program, device.id, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size) !=
          CL_SUCCESS ||
      size == 0) {
    return {};
  }
  std::vector<char> log(size + 1, '\0');
  if (device.api->clGetProgramBuildInfo(program, device.id, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr) !=
      CL_SUCCESS) {
    return {};
  }
  std::string text(log.data());
  if (text.size() > kLogExcerpt) text = text.substr(0, kLogExcerpt) + "...";
  return text;
}

il::Result<ProgramHandle> build(const Device& device, const std::string& source) {
  const auto started = std::chrono::steady_clock::now();
  const ClApi& api = *device.api;
  const char* text = source.c_str();
  const size_t length = source.size();
  cl_int status = CL_SUCCESS;
  ProgramHandle program(&api, api.clCreateProgramWithSource(device.context.get(), 1, &text, &length, &status));
  if (status != CL_SUCCESS) return il::errorOf(failureText("clCreateProgramWithSource", status));
  status = api.clBuildProgram(program.get(), 1, &device.id, kBuildOptions, nullptr, nullptr);
  buildNanoseconds.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - started).count());
  if (status != CL_SUCCESS) {
    std::string why = failureText("clBuildProgram", status);
    if (const std::string log = buildLog(device, program.get()); !log.empty()) why += "; build log: " + log;
    return il::errorOf(std::move(why));
  }
  return program;
}

struct Cache {
  std::mutex guard;
  uint64_t uses = 0;  // ticks of the clock that orders entries by their last use
  struct Slot {
    std::shared_ptr<CacheEntry> entry;
    uint64_t lastUse = 0;
  };
  std::map<std::pair<const Device*, std::string>, Slot> slots;

  // Gives up the entries used longest ago, past the bound, that no caller
  // holds (a caller holds every entry being built or run). Returns them, to
  // be released outside the lock.
  std::vector<std::shared_ptr<CacheEntry>> trim() {
    std::vector<std::shared_ptr<CacheEntry>> given;
    while (slots.size() > kCachedPrograms) {
      auto oldest = slots.end();
      for (auto it = slots.begin(); it != slots.end(); ++it) {
        if (it->second.entry.use_count() == 1 && (oldest == slots.end() || it->second.lastUse < oldest->second.lastUse)) {
          oldest = it;
        }
      }
      if (oldest == slots.end()) break;  // all in use: trimmed when they are done
      given.push_back(std::move(oldest->second.entry));
      slots.erase(oldest);
    }
    return given;
  }
};

Cache& cache() {
  // Never destroyed, like the device: programs may be in use until the end.
  static Cache* const c = new Cache;
  return *c;
}

}  // namespace

std::shared_ptr<const BuiltProgram> builtProgram(const Device& device, const std::string& source) {
  Cache& c = cache();
  std::shared_ptr<CacheEntry> entry;
  std::vector<std::shared_ptr<CacheEntry>> given;
  {
    const std::lock_guard lock(c.guard);
    Cache::Slot& slot = c.slots[{&device, source}];
    if (!slot.entry) slot.entry = std::make_shared<CacheEntry>();
    slot.lastUse = ++c.uses;
    entry = slot.entry;
    given = c.trim();
  }
  given.clear();  // releases what the cache gave up, outside the lock
  // Built outside the lock, so builds of other sources go on meanwhile.
  std::call_once(entry->once, [&] {
    // The device's compiler may replace the process's signal handlers.
    const KeptSignalHandlers kept;
    entry->built.emplace(build(device, source));
  });
  return std::shared_ptr<const BuiltProgram>(entry, &*entry->built);
}

size_t cachedProgramCount() {
  Cache& c = cache();
  const std::lock_guard lock(c.guard);
  return c.slots.size();
}

KernelPool::~KernelPool() {
  for (cl_kernel kernel : free_) api_->clReleaseKernel(kernel);
}

il::Result<cl_kernel> KernelPool::acquire(const ClApi& api, cl_program program, const char* name) {
  const std::lock_guard lock(guard_);
  if (!free_.empty()) {
    cl_kernel kernel = free_.back();
    free_.pop_back();
    return kernel;
  }
  api_ = &api;
  cl_int status = CL_SUCCESS;
  cl_kernel kernel = api.clCreateKernel(program, name, &status);
  if (status != CL_SUCCESS) return il::errorOf(failureText("clCreateKernel", status));
  return kernel;
}

void KernelPool::giveBack(cl_kernel kernel) {
  const std::lock_guard lock(guard_);
  free_.push_back(kernel);
}

std::chrono::nanoseconds totalBuildTime() { return std::chrono::nanoseconds(buildNanoseconds.load()); }

}  // namespace brook::opencl
