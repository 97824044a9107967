// OpenCL implementations may install signal handlers of their own: pocl's
// compiler (LLVM) registers handlers for SIGSEGV, SIGBUS, SIGILL and more the
// first time it writes a file, and pocl one for SIGFPE. A host process such
// as a JVM relies on its own handlers (it takes SIGSEGV for safepoints and
// null checks), so they are put back after each call that may replace them.
#pragma once

#include <signal.h>

#include <array>

namespace brook::opencl {

// Saves every catchable signal's handler, and the calling thread's
// alternate signal stack (LLVM installs one of its own with its handlers),
// on construction and reinstates them when it goes. Scopes are serialised process-wide, so that one scope
// cannot save what another lets a library install meanwhile.
class KeptSignalHandlers {
 public:
  KeptSignalHandlers();
  ~KeptSignalHandlers();
  KeptSignalHandlers(const KeptSignalHandlers&) = delete;
  KeptSignalHandlers& operator=(const KeptSignalHandlers&) = delete;

 private:
  std::array<struct sigaction, NSIG> saved_{};
  std::array<bool, NSIG> valid_{};
  stack_t stack_{};
  bool stackValid_ = false;
};

}  // namespace brook::opencl
