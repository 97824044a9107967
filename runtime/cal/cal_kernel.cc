#include "runtime/cal/cal_kernel.h"

#include <mutex>
#include <string>

#include "runtime/brook_types.h"
#include "runtime/cal/buffer_layout.h"
#include "runtime/cal/assembled_pass.h"
#include "runtime/cal/domain_runner.h"
#include "runtime/cal/engine_usage.h"
#include "runtime/cal/opencl/device_pass.h"
#include "runtime/cal/pass_bindings.h"
#include "runtime/cal/pass_engine.h"
#include "runtime/il/assembler.h"
#include "runtime/il/executor.h"
#include "runtime/runtime.h"
#include "runtime/settings.h"
#include "runtime/stream_impl.h"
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

void failRun(const RunPlan& plan, BRerror code, const std::string& text) {
  plan.failAll(code, ("Kernel Run : " + text + "\n").c_str());
}

// The buffer layout of every argument of one run (constants have an empty
// one), and whether any stream is folded into rows of the row setting.
struct RunLayout {
  std::vector<BufferLayout> layouts;
  bool folded = false;
};

// Lays out every stream argument for this run, or says which buffer would be
// too large for the backend.
il::Result<RunLayout> layOut(const RunPlan& plan, uint32_t maxRowLength) {
  RunLayout run;
  run.layouts.assign(plan.arguments.size(), {});
  for (size_t i = 0; i < plan.arguments.size(); ++i) {
    const RunArgument& a = plan.arguments[i];
    if (a.kind == RunArgument::Kind::Constant) continue;
    const bool readAtLogicalPosition = a.kind == RunArgument::Kind::Gather && a.stream->rank() == 2;
    BufferLayout& layout = run.layouts[i];
    layout = readAtLogicalPosition ? logicalLayout(*a.stream) : foldableLayout(*a.stream, maxRowLength);
    run.folded |= layout.folded;
    if (layout.rowLength > kMaxBufferExtent || layout.bufferRows > kMaxBufferExtent) {
      return il::errorOf("argument " + std::to_string(i) + " needs a buffer of " +
                         std::to_string(layout.rowLength) + " x " + std::to_string(layout.bufferRows) +
                         " elements, more than the \"cal\" backend's " + std::to_string(kMaxBufferExtent) +
                         " per side");
    }
  }
  return run;
}

// The pass in native code, compiled on its first run, or why it has none.
il::Result<const il::jit::CompiledProgram*> nativeForm(AssembledPass& slot, const il::Program& program) {
  if (testing::injectedCompileFault()) return il::errorOf("compiling was made to fail by a test");
  const il::Result<std::unique_ptr<il::jit::CompiledProgram>>& native =
      slot.native.get([&]() -> il::Result<std::unique_ptr<il::jit::CompiledProgram>> {
        const std::lock_guard guard(compilerLock());
        il::Result<std::unique_ptr<il::jit::CompiledProgram>> compiled = il::jit::compile(program);
        if (!compiled.ok()) return il::errorOf("it does not compile: " + compiled.error().message());
        return compiled;
      });
  if (!native.ok()) return native.error();
  return native.value().get();
}

// Runs the pass on the engine the settings chose, falling back where they
// allow, and counts what it ran on. The result is how the run ended, or why
// the pass could not run at all.
il::Result<il::RunStatus> runPass(AssembledPass& slot, const il::Program& program, const Pass& pass,
                                  const il::Bindings& bindings, const BufferLayout& outputLayout,
                                  const RunPlan& plan) {
  // run() has failed the run already when the settings cannot be served.
  const PassEngineChoice& engine = passEngine().value();
  PassUsage& usage = *slot.usage;
  const uint64_t budget = il::kDefaultInstructionBudget;
  if (engine.engine == PassEngine::OpenCl) {
    const il::Result<il::RunStatus> onDevice =
        opencl::runPassOnDevice(*engine.device, engine.form, slot, program, bindings, outputLayout, plan, budget);
    if (onDevice.ok()) {
      usage.countRun(engine.form == il::opencl::KernelForm::Element ? RanOn::OpenClElements
                                                                    : RanOn::OpenClLaneGroups);
      return onDevice.value();
    }
    if (!engine.fallsBack) {
      return il::errorOf("pass \"" + pass.name() + "\" cannot run on the OpenCL device " + engine.device->name +
                         ": " + onDevice.error().message());
    }
    usage.countFallback(FellBackFrom::OpenClDevice, onDevice.error().message());
  }
  const il::jit::CompiledProgram* native = nullptr;
  if (engine.engine != PassEngine::Executor && nativeCodeEnabled()) {
    // A program the compiler cannot handle runs on the executor.
    const il::Result<const il::jit::CompiledProgram*> compiled = nativeForm(slot, program);
    if (compiled.ok()) {
      native = compiled.value();
    } else {
      usage.countFallback(FellBackFrom::NativeCode, compiled.error().message());
    }
  }
  const il::RunStatus status = runOverDomain(program, native, bindings, outputLayout, plan, budget);
  usage.countRun(native != nullptr ? RanOn::NativeCode : RanOn::Interpreter);
  return status;
}

}  // namespace

CalKernel::CalKernel(const KernelDesc& desc) : desc_(desc) {
  for (size_t t = 0; t < desc_.techniques().size(); ++t) {
    passes_.push_back(std::make_unique<AssembledPass>());
  }
}

CalKernel::~CalKernel() = default;

const il::Result<il::Program>& CalKernel::assembled(size_t technique) {
  AssembledPass& slot = *passes_[technique];
  return slot.program.get([&]() -> il::Result<il::Program> {
    const Pass& pass = desc_.techniques()[technique].passes()[0];
    slot.usage = &passUsage(pass.name());
    il::Result<il::Program> program = il::assemble(pass.programText());
    if (program.ok()) return program;
    const il::Error& e = program.error();
    return il::errorOf("pass \"" + pass.name() + "\" does not assemble: " + e.message() + " at '" + e.text + "'");
  });
}

void CalKernel::run(const RunPlan& plan, uint32_t maxRowLength) {
  if (maxRowLength == 0) {
    const RuntimeSettings& settings = Runtime::getInstance()->settings();
    std::string why = maxRowLengthError(settings);
    // A valid setting replaced by 0 at run time.
    if (why.empty()) why = settings.maxRowLengthSource + " is not a positive integer: 0";
    failRun(plan, BR_ERROR_BACKEND, why);
    return;
  }
  if (const il::Result<PassEngineChoice>& engine = passEngine(); !engine.ok()) {
    failRun(plan, BR_ERROR_BACKEND, engine.error().message());
    return;
  }
  const il::Result<RunLayout> laidOut = layOut(plan, maxRowLength);
  if (!laidOut.ok()) {
    failRun(plan, BR_ERROR_BACKEND, laidOut.error().message());
    return;
  }
  const std::vector<BufferLayout>& layouts = laidOut.value().layouts;
  const bool folded = laidOut.value().folded;

  // Technique 0 for streams in their logical rows; the address-translating
  // technique as soon as one stream is folded.
  size_t technique = desc_.techniques().size();
  for (size_t t = 0; t < desc_.techniques().size(); ++t) {
    if (desc_.techniques()[t].hasAddressTranslation() == folded) {
      technique = t;
      break;
    }
  }
  if (technique == desc_.techniques().size()) {
    failRun(plan, BR_ERROR_BACKEND,
            folded ? "the kernel has no address-translating technique for folded streams"
                   : "the kernel has no technique for streams in their logical rows");
    return;
  }
  if (desc_.techniques()[technique].passes().size() != 1) {
    failRun(plan, BR_ERROR_BACKEND,
            "technique " + std::to_string(technique) + " has " +
                std::to_string(desc_.techniques()[technique].passes().size()) +
                " passes; the \"cal\" backend runs techniques of one pass");
    return;
  }

  const il::Result<il::Program>& program = assembled(technique);
  if (!program.ok()) {
    failRun(plan, BR_ERROR_KERNEL, program.error().message());
    return;
  }
  const Pass& pass = desc_.techniques()[technique].passes()[0];
  PassBindings bindings;
  if (const il::Result<> bound = bindPass(pass, plan, layouts, bindings); !bound.ok()) {
    failRun(plan, BR_ERROR_KERNEL, bound.error().message());
    return;
  }
  const il::Bindings view = bindings.view();
  if (const auto checked = il::checkBindings(program.value(), view); !checked) {
    failRun(plan, BR_ERROR_KERNEL, "pass \"" + pass.name() + "\": " + checked.error().message());
    return;
  }

  const il::Result<il::RunStatus> ran =
      runPass(*passes_[technique], program.value(), pass, view, layouts[plan.outputArgument], plan);
  if (!ran.ok()) {
    failRun(plan, BR_ERROR_BACKEND, ran.error().message());
    return;
  }
  const il::RunStatus status = ran.value();
  if (status == il::RunStatus::BudgetExceeded) {
    plan.output->fail(BR_ERROR_KERNEL,
                      ("Kernel Run : pass \"" + pass.name() + "\" exceeded its budget of " +
                       std::to_string(il::kDefaultInstructionBudget) +
                       " instructions per element\n").c_str());
  } else if (status != il::RunStatus::Ok) {
    plan.output->fail(BR_ERROR_KERNEL, ("Kernel Run : pass \"" + pass.name() + "\" failed: " +
                                        std::string(il::toString(status)) + "\n").c_str());
  }
}

}  // namespace brook
