#include "runtime/cal/cal_kernel.h"

#include <span>
#include <string>

#include "runtime/brook_types.h"
#include "runtime/cal/assembled_pass.h"
#include "runtime/cal/buffer_layout.h"
#include "runtime/cal/domain_run.h"
#include "runtime/cal/engine_usage.h"
#include "runtime/cal/pass_bindings.h"
#include "runtime/cal/pass_engine.h"
#include "runtime/cal/pass_runner.h"
#include "runtime/il/assembler.h"
#include "runtime/il/executor.h"
#include "runtime/runtime.h"
#include "runtime/settings.h"
#include "runtime/stream_impl.h"

namespace brook {
namespace {

void failRun(const RunPlan& plan, BRerror code, const std::string& text) {
  plan.failAll(code, ("Kernel Run : " + text + "\n").c_str());
}

// Fails the run with `code` and the step's reason when the step failed.
template <typename T>
bool failsRun(const RunPlan& plan, BRerror code, const il::Result<T>& step) {
  if (step.ok()) return false;
  failRun(plan, code, step.error().message());
  return true;
}

// Whether the settings let the backend run at all: a row length to fold
// streams into, and an engine for the pass programs.
il::Result<> settingsServed(uint32_t maxRowLength) {
  if (maxRowLength == 0) {
    const RuntimeSettings& settings = Runtime::getInstance()->settings();
    std::string why = maxRowLengthError(settings);
    // A valid setting replaced by 0 at run time.
    if (why.empty()) why = settings.maxRowLengthSource + " is not a positive integer: 0";
    return il::errorOf(std::move(why));
  }
  if (const il::Result<PassEngineChoice>& engine = passEngine(); !engine.ok()) return engine.error();
  return {};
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

// Technique 0 for streams in their logical rows; the address-translating
// technique as soon as one stream is folded. The backend runs techniques of
// one pass.
il::Result<size_t> techniqueFor(const KernelDesc& desc, bool folded) {
  const std::vector<Technique>& techniques = desc.techniques();
  size_t technique = 0;
  while (technique < techniques.size() && techniques[technique].hasAddressTranslation() != folded) ++technique;
  if (technique == techniques.size()) {
    return il::errorOf(folded ? "the kernel has no address-translating technique for folded streams"
                              : "the kernel has no technique for streams in their logical rows");
  }
  if (const size_t passes = techniques[technique].passes().size(); passes != 1) {
    return il::errorOf("technique " + std::to_string(technique) + " has " + std::to_string(passes) +
                       " passes; the \"cal\" backend runs techniques of one pass");
  }
  return technique;
}

// A run that went through but did not end well fails its output stream.
void reportStatus(const RunPlan& plan, const Pass& pass, il::RunStatus status) {
  if (status == il::RunStatus::BudgetExceeded) {
    plan.output->fail(BR_ERROR_KERNEL,
                      ("Kernel Run : pass \"" + pass.name() + "\" exceeded its budget of " +
                       std::to_string(il::kDefaultInstructionBudget) + " instructions per element\n").c_str());
  } else if (status != il::RunStatus::Ok) {
    plan.output->fail(BR_ERROR_KERNEL, ("Kernel Run : pass \"" + pass.name() + "\" failed: " +
                                        std::string(il::toString(status)) + "\n").c_str());
  }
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
  if (failsRun(plan, BR_ERROR_BACKEND, settingsServed(maxRowLength))) return;
  const il::Result<RunLayout> laidOut = layOut(plan, maxRowLength);
  if (failsRun(plan, BR_ERROR_BACKEND, laidOut)) return;
  const std::vector<BufferLayout>& layouts = laidOut.value().layouts;
  const il::Result<size_t> technique = techniqueFor(desc_, laidOut.value().folded);
  if (failsRun(plan, BR_ERROR_BACKEND, technique)) return;

  const il::Result<il::Program>& program = assembled(technique.value());
  if (failsRun(plan, BR_ERROR_KERNEL, program)) return;
  const Pass& pass = desc_.techniques()[technique.value()].passes()[0];
  const il::Result<PassBindings> bindings = bindPass(pass, plan, layouts);
  if (failsRun(plan, BR_ERROR_KERNEL, bindings)) return;
  const il::Bindings view = bindings.value().view();
  if (const il::Result<> checked = il::checkBindings(program.value(), view); !checked) {
    failRun(plan, BR_ERROR_KERNEL, "pass \"" + pass.name() + "\": " + checked.error().message());
    return;
  }

  const DomainRun domainRun{.program = program.value(),
                            .bindings = view,
                            .outputLayout = layouts[plan.outputArgument],
                            .domain = plan.domain,
                            .output = std::span(plan.output->data(), plan.output->elementCount())};
  const il::Result<il::RunStatus> ran = runPass(*passes_[technique.value()], pass, domainRun);
  if (failsRun(plan, BR_ERROR_BACKEND, ran)) return;
  reportStatus(plan, pass, ran.value());
}

}  // namespace brook
