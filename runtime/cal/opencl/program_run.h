// One program run on an OpenCL device in a kernel form, from its
// translation to the run's outcome: translated and built on first use, run
// over the domain, and, when a lane-group run cannot tell whether some
// element ran out of instructions, run again counting each lane's own.
#pragma once

#include <array>
#include <string>

#include "runtime/cal/domain_run.h"
#include "runtime/cal/made_once.h"
#include "runtime/cal/opencl/device.h"
#include "runtime/il/executor.h"
#include "runtime/il/opencl_c/kernel_frame.h"
#include "runtime/il/opencl_c/translator.h"
#include "runtime/il/program.h"
#include "runtime/il/result.h"

namespace brook::opencl {

// The OpenCL C of one program in each kernel form, each made once, on first
// use, from any thread.
class Translations {
 public:
  explicit Translations(const il::opencl_c::KernelFrame& frame = il::opencl_c::domainFrame()) : frame_(frame) {}
  const il::Result<std::string>& source(const il::Program& program, il::opencl_c::KernelForm form);
  const il::opencl_c::KernelFrame& frame() const { return frame_; }

 private:
  static constexpr size_t kForms = 3;
  const il::opencl_c::KernelFrame& frame_;
  std::array<MadeOnce<std::string>, kForms> sources_;
};

// Runs `run` on `device` in `form`, as runOnDevice() does, in the frame of
// `translations`, which holds `run.program`'s OpenCL C. The result is how
// the run ended, or why it could not run: the program cannot be translated,
// its OpenCL C does not build, or an OpenCL call failed.
il::Result<il::RunStatus> runProgram(const Device& device, il::opencl_c::KernelForm form, Translations& translations,
                                     const DomainRun& run);

}  // namespace brook::opencl
