/*
 * Runs IL programs through the executor, the JIT compiler and OpenCL behind one pair of
 * interfaces, so that tests can compare statuses and output words. engines() lists what this build
 * and machine offer; prepare() compiles or translates a program, or returns the error, and run()
 * can then be called repeatedly on the result. The executor and the compiled code share
 * runInBatches(), which cuts the elements into batches, while OpenCL gets all elements in one run
 * with their positions packed into a buffer. Outputs start as kUnwritten in each run, which makes
 * words an engine left alone recognizable.
 */
#include "tests/il/engines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

#include "runtime/cal/buffer_layout.h"
#include "runtime/cal/opencl/device.h"
#include "runtime/cal/opencl/program_run.h"
#include "runtime/cal/opencl/program_cache.h"
#include "runtime/il/batch.h"
#include "runtime/il/jit/compiled_program.h"
#include "runtime/il/opencl_c/translator.h"
#include "tests/il/positions_frame.h"

namespace brook::il::iltest {

namespace {

// Runs elements kBatch at a time through `runBatch`, stopping at the first
// batch that does not finish, as the runtime does.
template <typename RunBatch>
EngineRun runInBatches(size_t n, RunBatch&& runBatch) {
  EngineRun outcome;
  for (auto& component : outcome.o0) component.assign(n, kUnwritten);
  // For 2 * kBatch + 5 elements the batches hold kBatch, kBatch and 5. With n = 0 nothing is run
  // and the status stays Ok.
  for (size_t first = 0; first < n; first += kBatch) {
    // A batch numbers its elements from 0, so each component's pointer is moved to the batch's
    // first element.
    const auto at = [&](size_t c) { return outcome.o0[c].data() + first; };
    outcome.status = runBatch(first, std::min(kBatch, n - first), BatchOutput{at(0), at(1), at(2), at(3)});
    // Earlier batches keep their results and later ones stay kUnwritten.
    if (outcome.status != RunStatus::Ok) break;
  }
  return outcome;
}

class ExecutorProgram final : public PreparedProgram {
 public:
  explicit ExecutorProgram(const Program& program) : program_(program) {}

  EngineRun run(const Bindings& bindings, std::span<const float> vx, std::span<const float> vy,
                uint64_t budget) const override {
    // A new Executor for each run, so no state passes from one run to the next.
    Executor executor;
    return runInBatches(vx.size(), [&](size_t first, size_t n, const BatchOutput& out) {
      return executor.runBatch(program_, bindings, vx.data() + first, vy.data() + first, n, out, budget);
    });
  }

 private:
  // A copy, so the caller's program need not outlive prepare().
  Program program_;
};

class ExecutorEngine final : public Engine {
 public:
  std::string name() const override { return "executor"; }
  Result<std::unique_ptr<PreparedProgram>> prepare(const Program& program) const override {
    return std::unique_ptr<PreparedProgram>(std::make_unique<ExecutorProgram>(program));
  }
};

class NativeProgram final : public PreparedProgram {
 public:
  explicit NativeProgram(std::unique_ptr<jit::CompiledProgram> compiled) : compiled_(std::move(compiled)) {}

  EngineRun run(const Bindings& bindings, std::span<const float> vx, std::span<const float> vy,
                uint64_t budget) const override {
    return runInBatches(vx.size(), [&](size_t first, size_t n, const BatchOutput& out) {
      return compiled_->runBatch(bindings, vx.data() + first, vy.data() + first, n, out, budget);
    });
  }

 private:
  std::unique_ptr<jit::CompiledProgram> compiled_;
};

class NativeEngine final : public Engine {
 public:
  std::string name() const override { return "compiled"; }
  Result<std::unique_ptr<PreparedProgram>> prepare(const Program& program) const override {
    // Compiling happens here, once; run() reuses the code for any number of inputs.
    Result<std::unique_ptr<jit::CompiledProgram>> compiled = jit::compile(program);
    if (!compiled) return compiled.error();
    return std::unique_ptr<PreparedProgram>(std::make_unique<NativeProgram>(std::move(compiled).value()));
  }
};

// The program translated to OpenCL C and run on the first OpenCL device,
// all elements in one run.
class OpenClProgram final : public PreparedProgram {
 public:
  OpenClProgram(const brook::opencl::Device& device, const Program& program, opencl_c::KernelForm form)
      : device_(device), program_(program), form_(form) {}

  EngineRun run(const Bindings& bindings, std::span<const float> vx, std::span<const float> vy,
                uint64_t budget) const override {
    const size_t n = vx.size();
    EngineRun outcome;
    for (auto& component : outcome.o0) component.assign(n, kUnwritten);
    // Returns Ok before a layout and domain of zero width are built.
    if (n == 0) return outcome;
    std::vector<uint32_t> positions(2 * n), out(4 * n, kUnwritten);
    for (size_t k = 0; k < n; ++k) {
      // All x words come first, then all y words: for three elements x0 x1 x2 y0 y1 y2. The bits
      // are copied unchanged, so NaN payloads and -0.0 reach the program as given.
      positions[k] = std::bit_cast<uint32_t>(vx[k]);
      positions[n + k] = std::bit_cast<uint32_t>(vy[k]);
    }
    BufferLayout layout;
    // One row of n elements without padding. The copy at the end relies on this when it looks for
    // component c at word c * n.
    layout.columns = layout.rowLength = static_cast<uint32_t>(n);
    layout.rows = layout.bufferRows = 1;
    const Result<RunStatus> result = brook::opencl::runProgram(
        device_, form_, translations_,
        {.program = program_, .bindings = bindings, .outputLayout = layout,
         .domain = RunDomain{0, 0, static_cast<uint32_t>(n), 1}, .output = out, .budgetPerElement = budget,
         .frameInput = positions});
    if (!result.ok()) {
      // An error of the run itself has no RunStatus, so the current test is marked as failed here.
      // The outcome returned keeps its initial Ok and unwritten words.
      ADD_FAILURE() << "the OpenCL run failed: " << result.error().message();
      return outcome;
    }
    outcome.status = result.value();
    // Nothing is copied for a run that did not finish, so all words read kUnwritten, whereas the
    // batched engines keep the batches before the failing one. Words are therefore comparable
    // across engines just for runs that end Ok.
    if (outcome.status != RunStatus::Ok) return outcome;
    // With n = 3, component 1 is words 3 to 5 of `out`.
    for (size_t c = 0; c < 4; ++c) std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(c * n), n, outcome.o0[c].begin());
    return outcome;
  }

 private:
  // Held by reference: the device must outlive both the engine and the programs it prepares.
  const brook::opencl::Device& device_;
  Program program_;
  opencl_c::KernelForm form_;
  // Kept with the program so that successive runs hand over the same object. It takes the same
  // frame as the translation in prepare(), whose built program the runs are meant to find.
  mutable brook::opencl::Translations translations_{positionsFrame()};
};

class OpenClEngine final : public Engine {
 public:
  OpenClEngine(const brook::opencl::Device& device, opencl_c::KernelForm form) : device_(device), form_(form) {}
  std::string name() const override {
    return form_ == opencl_c::KernelForm::Element ? "OpenCL elements" : "OpenCL lane groups";
  }
  Result<std::unique_ptr<PreparedProgram>> prepare(const Program& program) const override {
    const Result<std::string> translation =
        opencl_c::translate(program, opencl_c::hostDefaultNaN(), form_, positionsFrame());
    if (!translation.ok()) return translation.error();
    // Built here, so that a program the device cannot build is reported
    // before any run; the runs find it built.
    const auto built = brook::opencl::builtProgram(device_, translation.value());
    if (!built->program.ok()) return built->program.error();
    return std::unique_ptr<PreparedProgram>(std::make_unique<OpenClProgram>(device_, program, form_));
  }

 private:
  const brook::opencl::Device& device_;
  opencl_c::KernelForm form_;
};

}  // namespace

std::vector<std::unique_ptr<Engine>> engines() {
  std::vector<std::unique_ptr<Engine>> all;
  all.push_back(std::make_unique<ExecutorEngine>());
  // The list is shorter where no compiler is available, so beyond the executor at index 0 an
  // engine should be recognized by name(), not by position.
  if (jit::compilerAvailable()) all.push_back(std::make_unique<NativeEngine>());
  // CI always has one (pocl); without any, the column is left out. Not in
  // the AddressSanitizer build: LeakSanitizer's exit check crashes on the
  // dynamic TLS of pocl's libraries in some of these processes (the OpenCL
  // tests of that build still run pocl, in processes of their own).
#ifndef __SANITIZE_ADDRESS__
  const Result<const brook::opencl::Device*>& device =
      brook::opencl::findDevice(brook::opencl::DeviceSearch::AnyDevice);
  if (device.ok()) {
    // Both forms, whatever the device's own: a CPU device runs either.
    all.push_back(std::make_unique<OpenClEngine>(*device.value(), opencl_c::KernelForm::Element));
    all.push_back(std::make_unique<OpenClEngine>(*device.value(), opencl_c::KernelForm::LaneGroup));
  }
#endif
  return all;
}

}  // namespace brook::il::iltest
