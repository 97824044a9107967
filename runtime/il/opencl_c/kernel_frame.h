// The parts of a kernel around the translated program: its signature, which
// elements a work-item runs and where their v0 comes from, the registers
// and counters the program starts with, and where o0 goes at the end.
// Where elements come from and where results go is the frame's; the run's
// domain (translator.h) is the frame every run uses, and other frames (the
// tests hold kernels against the other engines at arbitrary positions)
// differ only there.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "runtime/il/opencl_c/translator.h"
#include "runtime/il/program.h"

namespace brook::il::opencl_c {

class KernelFrame {
 public:
  virtual ~KernelFrame() = default;
  // Parameters after the resources in the kernel's signature, each after
  // ",\n    ".
  virtual std::string extraParameters() const = 0;
  // Which element the work-item runs, or which lanes of the group hold
  // elements (m0), and their v0x, v0y; work-items with none return.
  virtual std::string place(KernelForm form) const = 0;
  // After the program's last instruction: the stores of o0.
  virtual std::string closing(KernelForm form) const = 0;
  // The global work size for a domain of width x height elements.
  virtual std::array<size_t, 2> workItems(size_t width, size_t height, KernelForm form) const = 0;
};

// The run's domain, as translator.h describes it.
const KernelFrame& domainFrame();

// Up to the program's first instruction. Declares v0x, v0y, every temp
// component (r12y) and o0x .. o0w at 0, the resource shapes (w0, h0, p0,
// ...), `budget`, and the instruction count `n` (per lane, with the budget's
// `limit` and `spent`, when lanes are counted); lane groups also declare
// `m0`, the lanes inside the domain.
std::string kernelOpening(const Program& program, KernelForm form, const KernelFrame& frame);

// "P[7]": a word of the parameter buffer, for frames.
std::string parameterSlot(uint32_t index);

}  // namespace brook::il::opencl_c
