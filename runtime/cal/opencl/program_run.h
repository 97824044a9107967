// One program run on an OpenCL device in a kernel form, from its
// translation to the run's outcome: translated and built on first use, run
// over the domain, and, when a lane-group run cannot tell whether some
// element ran out of instructions, run again counting each lane's own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/cal/buffer_layout.h"
#include "runtime/cal/made_once.h"
#include "runtime/run_plan.h"
#include "runtime/cal/opencl/device.h"
#include "runtime/il/bindings.h"
#include "runtime/il/executor.h"
#include "runtime/il/opencl/kernel_frame.h"
#include "runtime/il/opencl/translator.h"
#include "runtime/il/program.h"
#include "runtime/il/result.h"

namespace brook::opencl {

// The OpenCL C of one program in each kernel form, each made once, on first
// use, from any thread.
class Translations {
 public:
  explicit Translations(const il::opencl::KernelFrame& frame = il::opencl::domainFrame()) : frame_(frame) {}
  const il::Result<std::string>& source(const il::Program& program, il::opencl::KernelForm form);
  const il::opencl::KernelFrame& frame() const { return frame_; }

 private:
  static constexpr size_t kForms = 3;
  const il::opencl::KernelFrame& frame_;
  std::array<MadeOnce<std::string>, kForms> sources_;
};

// Runs `program` (whose bindings passed checkBindings()) as runOnDevice()
// does, in the frame of `translations`, which reads `frameInput`. The result is how the run ended, or why it could not run: the
// program cannot be translated, its OpenCL C does not build, or an OpenCL
// call failed.
il::Result<il::RunStatus> runProgram(const Device& device, il::opencl::KernelForm form, Translations& translations,
                                     const il::Program& program, const il::Bindings& bindings,
                                     const BufferLayout& outputLayout, const RunDomain& domain,
                                     std::span<uint32_t> output, uint64_t budgetPerElement,
                                     std::span<const uint32_t> frameInput = {});

}  // namespace brook::opencl
