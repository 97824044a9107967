#include "tests/il/engines.h"

#include <algorithm>
#include <utility>

#include "runtime/il/batch.h"
#include "runtime/il/jit/compiled_program.h"

namespace brook::il::iltest {

namespace {

// Runs elements kBatch at a time through `runBatch`, stopping at the first
// batch that does not finish, as the runtime does.
template <typename RunBatch>
EngineRun runInBatches(size_t n, RunBatch&& runBatch) {
  EngineRun outcome;
  for (auto& component : outcome.o0) component.assign(n, kUnwritten);
  for (size_t first = 0; first < n; first += kBatch) {
    const auto at = [&](size_t c) { return outcome.o0[c].data() + first; };
    outcome.status = runBatch(first, std::min(kBatch, n - first), BatchOutput{at(0), at(1), at(2), at(3)});
    if (outcome.status != RunStatus::Ok) break;
  }
  return outcome;
}

class ExecutorProgram final : public PreparedProgram {
 public:
  explicit ExecutorProgram(const Program& program) : program_(program) {}

  EngineRun run(const Bindings& bindings, std::span<const float> vx, std::span<const float> vy,
                uint64_t budget) const override {
    Executor executor;
    return runInBatches(vx.size(), [&](size_t first, size_t n, const BatchOutput& out) {
      return executor.runBatch(program_, bindings, vx.data() + first, vy.data() + first, n, out, budget);
    });
  }

 private:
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
    Result<std::unique_ptr<jit::CompiledProgram>> compiled = jit::compile(program);
    if (!compiled) return compiled.error();
    return std::unique_ptr<PreparedProgram>(std::make_unique<NativeProgram>(std::move(compiled).value()));
  }
};

}  // namespace

std::vector<std::unique_ptr<Engine>> engines() {
  std::vector<std::unique_ptr<Engine>> all;
  all.push_back(std::make_unique<ExecutorEngine>());
  if (jit::compilerAvailable()) all.push_back(std::make_unique<NativeEngine>());
  return all;
}

}  // namespace brook::il::iltest
