// LLVM replaces the handlers of a whole list of signals (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, ...) with its own crash handlers the first time anything in
// the process asks for them, for instance when the OpenCL device's compiler,
// which shares this LLVM, writes a file. A host such as a JVM needs its own
// handlers for those signals.
#pragma once

namespace brook::il::jit {

// Makes LLVM register its crash handlers now, once per process, so that it
// never replaces the signal handlers later. The caller saves the handlers
// before and puts them back right after (its LLVM then believes its own are
// installed). Does nothing in a build without the compiler.
void registerCrashHandlersOnce();

}  // namespace brook::il::jit
