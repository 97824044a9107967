// The build without LLVM: nothing is compiled and callers keep the executor.
#include "runtime/il/jit/compiled_program.h"
#include "runtime/il/jit/crash_handlers.h"

namespace brook::il::jit {

Result<std::unique_ptr<CompiledProgram>> compile(const Program& /*program*/) {
  return errorOf("this build has no native compiler");
}

bool compilerAvailable() { return false; }

void registerCrashHandlersOnce() {}

}  // namespace brook::il::jit
