// Built OpenCL programs, one per kernel source and device, kept for the
// life of the process: a pass is translated once, built on first use and
// reused by every later run, on any thread.
#pragma once

#include <chrono>
#include <string>

#include "runtime/cal/opencl/cl_status.h"
#include "runtime/cal/opencl/device.h"

namespace brook::opencl {

struct BuiltProgram {
  ProgramHandle program;  // empty when the build failed
  std::string error;      // why, with the start of the build log
};

// Builds `source` for `device` the first time it is asked for; later calls
// (from any thread) wait for that build and return it.
const BuiltProgram& builtProgram(const Device& device, const std::string& source);

// Time spent in building programs so far in this process.
std::chrono::nanoseconds totalBuildTime();

}  // namespace brook::opencl
