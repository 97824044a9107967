// The kernel is straight OpenCL C, its frame (kernel_frame.h) around the
// program's code (kernel_writer.h):
//  - every temp component is a private value (r12y), o0 is o0x .. o0w;
//  - each ALU instruction computes its written components into t0 .. t3
//    before storing any, so a destination may also be a source;
//  - structured control flow becomes if/else, for (;;) with break, and
//    calls are expanded in place (structure.h);
//  - opcode meanings are the helper functions of the form's prelude.
//
// Budget (budget.h): the structured form's charge at each control point is
// added to the count of the elements active there, and counts are compared
// with the budget at every loop back edge and at the end, so the kernel
// reports exhaustion exactly when the executor does.
#include "runtime/il/opencl_c/translator.h"

#include <bit>
#include <limits>
#include <memory>
#include <utility>

#include "runtime/il/opencl_c/kernel_frame.h"
#include "runtime/il/opencl_c/kernel_text.h"
#include "runtime/il/opencl_c/kernel_writer.h"
#include "runtime/il/opencl_c/lane_liveness.h"
#include "runtime/il/structure.h"

namespace brook::il::opencl_c {
namespace {

std::unique_ptr<KernelWriter> writerFor(KernelForm form, const Program& program) {
  switch (form) {
    case KernelForm::Element: return elementWriter(program);
    case KernelForm::LaneGroup: return laneGroupWriter(program);
    case KernelForm::LaneGroupCountingLanes: return laneCountingWriter(program);
  }
  return elementWriter(program);
}

}  // namespace

uint32_t hostDefaultNaN() {
  volatile float infinity = std::numeric_limits<float>::infinity();
  return std::bit_cast<uint32_t>(infinity - infinity);
}

Result<std::string> translate(const Program& program, uint32_t defaultNaN, KernelForm form) {
  return translate(program, defaultNaN, form, domainFrame());
}

Result<std::string> translate(const Program& program, uint32_t defaultNaN, KernelForm form,
                              const KernelFrame& frame) {
  Result<StructuredProgram> structured = structure(program, kMaxExpandedInstructions);
  if (!structured.ok()) return structured.error();
  if (runsLaneGroups(form)) markWritesThatKeepInactiveLanes(program, structured.value());
  const std::unique_ptr<KernelWriter> writer = writerFor(form, program);
  std::string text = "#define IL_DEFAULT_NAN " + hexWord(defaultNaN) + "\n";
  text += writer->prelude();
  text += "\n";
  text += kernelOpening(program, form, frame);
  text += writer->code(structured.value());
  text += frame.closing(form);
  return text;
}

}  // namespace brook::il::opencl_c
