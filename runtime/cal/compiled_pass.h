// A pass program assembled and validated once, or the reason it could not be;
// next to it, the forms the engines make of it on first use: native code when
// the compiler is enabled and succeeded (otherwise the executor runs it), and
// its OpenCL C translations.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "runtime/cal/opencl/program_run.h"
#include "runtime/il/jit/compiled_program.h"
#include "runtime/il/program.h"

namespace brook {

struct CompiledPass {
  std::once_flag once;
  std::optional<il::Program> program;
  std::string error;  // set when program is empty

  std::once_flag nativeOnce;
  std::unique_ptr<il::jit::CompiledProgram> native;

  opencl::Translations translations;  // OpenCL C, in each kernel form, or why there is none
};

}  // namespace brook
