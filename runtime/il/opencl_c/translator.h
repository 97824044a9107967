// Translation of a validated IL program into one OpenCL C kernel that gives
// the executor's results word for word, in one of two forms:
//  - KernelForm::Element runs one element per work-item, the natural form for
//    a GPU, whose work-items are the lanes of its SIMD units;
//  - KernelForm::LaneGroup runs kLanes elements per work-item in lock step,
//    with the executor's masks, for CPU devices: their compilers vectorise
//    across work-items only when a kernel has no loop, and every pass
//    program has one. It counts the instructions the group runs, which no
//    element of it exceeds, and reports kBudgetUnsure when that count passes
//    the budget; KernelForm::LaneGroupCountingLanes counts each element's
//    own instructions, exactly as the executor does, at some cost, and is
//    what such a run is repeated in.
//
// The kernel, named kKernelName, takes these arguments:
//   0  __global uint* out       the output stream, row by row (`columns` words a row)
//   1  __global const uint* P   the run's parameters (ParameterSlot, then the
//                               shapes of the resources, then cb0)
//   2  __global uint* status    word 0 gets kBudgetExhausted from any
//                               element that runs out of instructions (or
//                               kBudgetUnsure, above)
//   3+ __global const uint*     one buffer per declared resource, in the
//                               order of Program::resources
// Elements: work-item (i, j) of a 2-D range computes output element
// (P[DomainX] + i, P[DomainY] + j), lane groups the kLanes elements
// (P[DomainX] + i, P[DomainY] + kLanes j + k) for k = 0 .. kLanes - 1; only
// those inside the domain's width and height are computed, so the range may
// be larger and every run can use the same work-group size. Lane groups
// index a resource with 32-bit words, so the texels sampling can reach in
// each must number fewer than 2^32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/il/program.h"
#include "runtime/il/result.h"

namespace brook::il::opencl_c {

inline constexpr const char* kKernelName = "il_pass";

enum class KernelForm { Element, LaneGroup, LaneGroupCountingLanes };
inline constexpr uint32_t kLanes = 16;

// Words at the start of the parameter buffer.
enum ParameterSlot : uint32_t {
  DomainX,
  DomainY,
  DomainWidth,   // work-items beyond the domain's width or height do nothing
  DomainHeight,
  OutputColumns,    // words in one row of the output stream
  BufferRowLength,  // elements in one row of the output's buffer layout
  Folded,           // non-zero: element n sits at (n % BufferRowLength, n / BufferRowLength)
  BudgetLow,        // instructions each element may execute, low and high 32 bits
  BudgetHigh,
  kParameterSlots
};
// Each resource's shape follows: width, height, row pitch (in elements).
inline constexpr uint32_t kShapeWords = 3;

inline constexpr uint32_t kBudgetExhausted = 1;
inline constexpr uint32_t kBudgetUnsure = 2;

inline bool runsLaneGroups(KernelForm form) { return form != KernelForm::Element; }

// Calls are expanded in place; programs whose calls expand beyond this many
// instructions are not translated.
inline constexpr uint32_t kMaxExpandedInstructions = 1u << 16;

class KernelFrame;  // kernel_frame.h

// `defaultNaN` is the word the host's float add gives for an invalid
// operation such as inf - inf, which the executor returns and the kernel
// must return too. The result is the kernel's source, or why the program
// cannot be translated. The kernel runs the run's domain, as above, or
// what `frame` says.
Result<std::string> translate(const Program& program, uint32_t defaultNaN, KernelForm form);
Result<std::string> translate(const Program& program, uint32_t defaultNaN, KernelForm form,
                              const KernelFrame& frame);

// Index of the first cb0 word in the parameter buffer.
inline uint32_t constantsOffset(const Program& program) {
  return kParameterSlots + kShapeWords * static_cast<uint32_t>(program.resources.size());
}

// The NaN the host's float instructions produce for an invalid operation.
uint32_t hostDefaultNaN();

}  // namespace brook::il::opencl_c
