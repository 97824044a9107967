// Built OpenCL programs, one per kernel source and device: a pass is
// translated once, built on first use and reused by every later run, on any
// thread. The cache keeps the kCachedPrograms programs used last (a program
// takes about 1.7 MB on pocl), which is more than the pass programs of a
// kernel set in every form they run in; one that is given up is built again
// when it is next asked for.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/cal/opencl/cl_status.h"
#include "runtime/cal/opencl/device.h"
#include "runtime/il/result.h"

namespace brook::opencl {

// Kernel objects of one program, each used by one run at a time and kept
// for the next, until the program goes: pocl fails an assertion when kernel
// objects of a program are released while other runs of it go on, and a
// kept kernel also keeps the code the driver prepared for it.
class KernelPool {
 public:
  KernelPool() = default;
  ~KernelPool();
  KernelPool(const KernelPool&) = delete;
  KernelPool& operator=(const KernelPool&) = delete;

  // A free kernel object, or a new one, or why none could be made.
  il::Result<cl_kernel> acquire(const ClApi& api, cl_program program, const char* name);
  void giveBack(cl_kernel kernel);

 private:
  const ClApi* api_ = nullptr;  // set by the first acquire
  std::mutex guard_;
  std::vector<cl_kernel> free_;
};

struct BuiltProgram {
  explicit BuiltProgram(il::Result<ProgramHandle> built) : program(std::move(built)) {}

  // The program, or why it did not build, with the start of the build log.
  // Declared first, so released last: the kernels go before their program.
  const il::Result<ProgramHandle> program;
  mutable KernelPool kernels;
};

inline constexpr size_t kCachedPrograms = 16;

// Builds `source` for `device` the first time it is asked for; later calls
// (from any thread) wait for that build and return it. A program stays
// alive while a caller holds it, whatever the cache gives up meanwhile.
std::shared_ptr<const BuiltProgram> builtProgram(const Device& device, const std::string& source);

// Programs the cache holds now, built or being built.
size_t cachedProgramCount();

// Time spent in building programs so far in this process.
std::chrono::nanoseconds totalBuildTime();

}  // namespace brook::opencl
