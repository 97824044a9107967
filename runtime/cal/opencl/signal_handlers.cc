/*
 * Snapshots the process's signal handlers on construction and writes them back on destruction,
 * under one lock held for the whole scope.
 */
#include "runtime/cal/opencl/signal_handlers.h"

#include <mutex>

namespace brook::opencl {
namespace {

// Recursive, so a thread may nest scopes without deadlock; never destroyed, so it outlives static
// destruction.
std::recursive_mutex& scopeLock() {
  static std::recursive_mutex* const lock = new std::recursive_mutex;
  return *lock;
}

}  // namespace

KeptSignalHandlers::KeptSignalHandlers() {
  scopeLock().lock();
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    valid_[signal] = sigaction(signal, nullptr, &saved_[signal]) == 0;
  }
  stackValid_ = sigaltstack(nullptr, &stack_) == 0;
}

KeptSignalHandlers::~KeptSignalHandlers() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (valid_[signal]) sigaction(signal, &saved_[signal], nullptr);
  }
  if (stackValid_) sigaltstack(&stack_, nullptr);
  scopeLock().unlock();
}

}  // namespace brook::opencl
