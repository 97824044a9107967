// Built OpenCL programs, one per kernel source and device, kept for the
// life of the process: a pass is translated once, built on first use and
// reused by every later run, on any thread.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/cal/opencl/cl_status.h"
#include "runtime/cal/opencl/device.h"

namespace brook::opencl {

// Kernel objects of one program, each used by one run at a time and kept
// for the next. They are never released while the process runs: pocl fails
// an assertion when kernel objects of a program are released while other
// runs of it go on, and a kept kernel also keeps the code the driver
// prepared for it.
class KernelPool {
 public:
  // A free kernel object, or a new one; null with `status` set on failure.
  cl_kernel acquire(const ClApi& api, cl_program program, const char* name, cl_int& status);
  void giveBack(cl_kernel kernel);

 private:
  std::mutex guard_;
  std::vector<cl_kernel> free_;
};

struct BuiltProgram {
  ProgramHandle program;  // empty when the build failed
  std::string error;      // why, with the start of the build log
  mutable KernelPool kernels;
};

// Builds `source` for `device` the first time it is asked for; later calls
// (from any thread) wait for that build and return it.
const BuiltProgram& builtProgram(const Device& device, const std::string& source);

// Time spent in building programs so far in this process.
std::chrono::nanoseconds totalBuildTime();

}  // namespace brook::opencl
