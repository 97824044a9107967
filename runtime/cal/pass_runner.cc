#include "runtime/cal/pass_runner.h"

#include <memory>
#include <mutex>

#include "runtime/cal/domain_runner.h"
#include "runtime/cal/engine_usage.h"
#include "runtime/cal/opencl/program_run.h"
#include "runtime/cal/pass_engine.h"
#include "runtime/testing/fault_hook.h"

namespace brook {
namespace {

// Compilations happen one at a time: the compiler sets up process-wide state
// of its own on first use (its target registry, its view of the process's
// symbols), and each program is compiled once, so the lock is held only
// while a program is made, never while one runs.
std::mutex& compilerLock() {
  static std::mutex lock;
  return lock;
}

// The pass in native code, compiled on its first run, or why it has none.
il::Result<const il::jit::CompiledProgram*> nativeCodeOf(AssembledPass& slot, const il::Program& program) {
  if (testing::injectedCompileFault()) return il::errorOf("compiling was made to fail by a test");
  using Native = std::unique_ptr<il::jit::CompiledProgram>;
  const il::Result<Native>& native = slot.nativeCode.get([&]() -> il::Result<Native> {
    const std::lock_guard guard(compilerLock());
    il::Result<Native> compiled = il::jit::compile(program);
    if (!compiled.ok()) return il::errorOf("it does not compile: " + compiled.error().message());
    return compiled;
  });
  if (!native.ok()) return native.error();
  return native.value().get();
}

// The pass on the CPU: in native code when the engine allows it, and on the
// executor when it does not or the program does not compile.
il::RunStatus runOnCpu(const PassEngineChoice& engine, AssembledPass& slot, const DomainRun& run) {
  const il::jit::CompiledProgram* native = nullptr;
  if (engine.engine != PassEngine::Executor && nativeCodeEnabled()) {
    const il::Result<const il::jit::CompiledProgram*> compiled = nativeCodeOf(slot, run.program);
    if (compiled.ok()) {
      native = compiled.value();
    } else {
      slot.usage->countFallback(FellBackFrom::NativeCode, compiled.error().message());
    }
  }
  const il::RunStatus status = runOverDomain(run, native);
  slot.usage->countRun(native != nullptr ? RanOn::NativeCode : RanOn::Interpreter);
  return status;
}

}  // namespace

il::Result<il::RunStatus> runPass(AssembledPass& slot, const Pass& pass, const DomainRun& run) {
  const PassEngineChoice& engine = passEngine().value();
  if (engine.engine == PassEngine::OpenCl) {
    const il::Result<il::RunStatus> onDevice =
        opencl::runProgram(*engine.device, engine.form, slot.translations, run);
    if (onDevice.ok()) {
      slot.usage->countRun(engine.form == il::opencl_c::KernelForm::Element ? RanOn::OpenClElements
                                                                          : RanOn::OpenClLaneGroups);
      return onDevice;
    }
    if (!engine.fallsBack) {
      return il::errorOf("pass \"" + pass.name() + "\" cannot run on the OpenCL device " + engine.device->name +
                         ": " + onDevice.error().message());
    }
    slot.usage->countFallback(FellBackFrom::OpenClDevice, onDevice.error().message());
  }
  return runOnCpu(engine, slot, run);
}

}  // namespace brook
