// The build without LLVM: nothing is compiled and callers keep the executor.
#include "runtime/il/jit/compiled_program.h"

namespace brook::il::jit {

CompileResult compile(const Program& /*program*/) {
  return CompileResult{nullptr, "this build has no native compiler"};
}

bool compilerAvailable() { return false; }

}  // namespace brook::il::jit
