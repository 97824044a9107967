/*
 * Adds one empty handler to LLVM's list, which makes LLVM install its own signal handlers.
 */
#include "runtime/il/jit/crash_handlers.h"

#include <mutex>

#include <llvm/Support/Signals.h>

namespace brook::il::jit {

void registerCrashHandlersOnce() {
  static std::once_flag once;
  std::call_once(once, [] { llvm::sys::AddSignalHandler([](void*) {}, nullptr); });
}

}  // namespace brook::il::jit
