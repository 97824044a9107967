// A pass program assembled and validated once, or the reason it could not be;
// next to it, the forms the engines make of it on first use: native code when
// the compiler is enabled and succeeded (otherwise the executor runs it), and
// its OpenCL C translations; and the record of what its runs ran on.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "runtime/cal/opencl/program_run.h"
#include "runtime/il/jit/compiled_program.h"
#include "runtime/il/program.h"

namespace brook {

class PassUsage;

struct AssembledPass {
  std::once_flag once;
  std::optional<il::Program> program;
  std::string error;  // set when program is empty
  PassUsage* usage = nullptr;  // the pass's counts of what ran, set with program

  std::once_flag nativeOnce;
  std::unique_ptr<il::jit::CompiledProgram> native;
  std::string nativeError;  // why the compiler refused it, when native is empty

  opencl::Translations translations;  // OpenCL C, in each kernel form, or why there is none
};

}  // namespace brook
