// The parts of a kernel around the translated program: its signature, which
// elements a work-item runs and where their v0 comes from, the registers
// and counters the program starts with, and where o0 goes at the end.
#pragma once

#include <string>

#include "runtime/il/opencl/translator.h"
#include "runtime/il/program.h"

namespace brook::il::opencl {

// Up to the program's first instruction. Declares v0x, v0y, every temp
// component (r12y) and o0x .. o0w at 0, the resource shapes (w0, h0, p0,
// ...), `budget`, and the instruction count `n` (per lane, with the budget's
// `limit` and `spent`, when lanes are counted); lane groups also declare
// `m0`, the lanes inside the domain.
std::string kernelOpening(const Program& program, KernelForm form, KernelInputs inputs);

// After the program's last instruction: the stores of o0.
std::string kernelClosing(KernelForm form, KernelInputs inputs);

}  // namespace brook::il::opencl
