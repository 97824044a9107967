// Elements per second of the executor and of native code on the blur's
// horizontal pass program (kernel 1, technique 0) at radius 10, one thread,
// over a 256 x 256 domain whose source is a 256 x 256 image; and the cost
// of compiling the program.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "kernels/pass_programs.h"
#include "runtime/il/assembler.h"
#include "runtime/il/executor.h"
#include "runtime/il/jit/compiled_program.h"

namespace {

using namespace brook::il;

constexpr uint32_t kSide = 256;
constexpr uint32_t kRadius = 10;

// Runs while a PassSetup is being built, where there is no benchmark state to report to, so a
// failure ends the process.
Program assembledPass() {
  Result<Program> assembled = assemble(kernels::kKernel1Technique0Program);
  if (!assembled) {
    std::fprintf(stderr, "the pass program does not assemble: %s\n", assembled.error().message().c_str());
    std::abort();
  }
  return std::move(assembled).value();
}

// Owns all the inputs and the output of one domain. resources holds raw pointers into weights and
// image, so those two must have their final size before it is filled and must not be resized
// later; a copied setup would still point into the buffers of the original.
struct PassSetup {
  Program program = assembledPass();
  std::vector<std::array<uint32_t, 4>> cb0;
  std::vector<uint32_t> weights, image;
  std::vector<Resource> resources;
  std::vector<float> vx, vy;
  std::vector<uint32_t> out;

  PassSetup() {
    cb0 = {{kRadius, 0, 0, 0}, {kSide, 0, 0, 0}};
    // 21 weights that cycle through 1..7 three times, so their sum is 84.
    for (uint32_t k = 0; k < 2 * kRadius + 1; ++k) weights.push_back(1 + k % 7);
    image.resize(size_t{kSide} * kSide);
    // A multiplicative scramble, cut to 32 bits and with the top byte cleared: k = 1 gives
    // 0x9E3779B1 and is stored as 0x003779B1.
    for (size_t k = 0; k < image.size(); ++k) image[k] = static_cast<uint32_t>(k * 2654435761u) & 0x00FFFFFFu;
    resources = {{weights.data(), 2 * kRadius + 1, 1, 2 * kRadius + 1}, {image.data(), kSide, kSide, kSide}};
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        // Row order again: element k is column k % 256 of row k / 256, the same index its result
        // has in out.
        vx.push_back(static_cast<float>(x) + 0.5f);
        vy.push_back(static_cast<float>(y) + 0.5f);
      }
    }
    out.resize(vx.size());
  }
  // Called for each batch by both the executor and the native benchmark, so both timings include
  // building it.
  Bindings bindings() const { return Bindings{cb0, resources}; }
};

// Calls runBatch with the first index of each batch. The callers run a full kBatch elements from
// there, so the 65536 elements of the domain must be a multiple of kBatch, or the last batch would
// pass the end of the vectors.
template <typename RunBatch>
void runDomain(benchmark::State& state, const PassSetup& setup, RunBatch&& runBatch) {
  for (auto _ : state) {
    for (size_t first = 0; first < setup.vx.size(); first += kBatch) {
      if (runBatch(first) != RunStatus::Ok) {
        state.SkipWithError("run failed");
        // SkipWithError does not leave the loop by itself, and a failed run must not report a
        // rate.
        return;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(setup.vx.size()));
}

void BM_BlurPassExecutor(benchmark::State& state) {
  PassSetup setup;
  Executor executor;
  runDomain(state, setup, [&](size_t first) {
    return executor.runBatch(setup.program, setup.bindings(), &setup.vx[first], &setup.vy[first], kBatch,
                             &setup.out[first]);
  });
}
BENCHMARK(BM_BlurPassExecutor)->Unit(benchmark::kMillisecond);

void BM_BlurPassNative(benchmark::State& state) {
  PassSetup setup;
  // Compiled before the timed loop; BM_CompileBlurPass measures that cost separately.
  Result<std::unique_ptr<jit::CompiledProgram>> compiled = jit::compile(setup.program);
  if (!compiled) {
    state.SkipWithError(compiled.error().message().c_str());
    return;
  }
  runDomain(state, setup, [&](size_t first) {
    return compiled.value()->runBatch(setup.bindings(), &setup.vx[first], &setup.vy[first], kBatch,
                                      &setup.out[first]);
  });
}
BENCHMARK(BM_BlurPassNative)->Unit(benchmark::kMillisecond);

void BM_CompileBlurPass(benchmark::State& state) {
  PassSetup setup;
  for (auto _ : state) {
    // The compiled program is destroyed at the end of each iteration, so the time includes
    // releasing it as well as compiling.
    Result<std::unique_ptr<jit::CompiledProgram>> compiled = jit::compile(setup.program);
    if (!compiled) state.SkipWithError(compiled.error().message().c_str());
    benchmark::DoNotOptimize(compiled.ok() ? compiled.value().get() : nullptr);
  }
}
BENCHMARK(BM_CompileBlurPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
