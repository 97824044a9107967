// The build without LLVM: nothing is compiled and callers keep the executor.
#include "runtime/il/jit/compiled_program.h"

namespace brook::il::jit {

Result<std::unique_ptr<CompiledProgram>> compile(const Program& /*program*/) {
  return errorOf("this build has no native compiler");
}

bool compilerAvailable() { return false; }

}  // namespace brook::il::jit
