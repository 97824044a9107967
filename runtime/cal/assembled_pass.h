// A pass program assembled and validated once, or the reason it could not be;
// next to it, the forms the engines make of it on first use: native code when
// the compiler is enabled and succeeded (otherwise the executor runs it), and
// its OpenCL C translations; and the record of what its runs ran on.
#pragma once

#include <memory>

#include "runtime/cal/made_once.h"
#include "runtime/cal/opencl/program_run.h"
#include "runtime/il/jit/compiled_program.h"
#include "runtime/il/program.h"

namespace brook {

class PassUsage;

struct AssembledPass {
  MadeOnce<il::Program> program;
  PassUsage* usage = nullptr;  // the pass's counts of what ran, set when the program is made

  MadeOnce<std::unique_ptr<il::jit::CompiledProgram>> nativeCode;  // or why the compiler refused it

  opencl::Translations translations;  // OpenCL C, in each kernel form, or why there is none
};

}  // namespace brook
