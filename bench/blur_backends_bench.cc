// One blur call through the pipeline driver on each backend, side by side in
// one run: items are output pixels, so items per second compare directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_frame.h"
#include "jni/blur_call.h"
#include "jni/host_preparation.h"
#include "pipeline/blur_pipeline.h"
#include "runtime/cal/engine_usage.h"
#include "runtime/runtime.h"

namespace {

using bench::Frame;
using bench::makeFrame;

void blurOnBackend(benchmark::State& state, const char* backend) {
  brook::Runtime::getInstance()->selectBackend(backend);
  const Frame frame = makeFrame(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)),
                                static_cast<int32_t>(state.range(2)));
  std::vector<int32_t> pixels, transposed;
  const BlurCall call{frame.radius, frame.width, frame.height, 0, 0, frame.height, frame.width,
                      0x00808080, 800};
  for (auto _ : state) {
    state.PauseTiming();
    pixels = frame.pixels;
    transposed = frame.transposed;
    state.ResumeTiming();
    prepareImage(call, pixels.data());
    prepareWorkArray(call, transposed.data());
    ErrorRecord record;
    runBlurPipeline(record, frame.radius, frame.weights.data(), pixels.data(), transposed.data(),
                    frame.width, frame.height, 0, 0, frame.height, frame.width, call.fillColor, call.mix);
    if (record.code != 0) state.SkipWithError(record.message.c_str());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * frame.width * frame.height);
  brook::Runtime::getInstance()->selectBackend("cpu");
}

void BM_BlurCpuBackend(benchmark::State& state) { blurOnBackend(state, "cpu"); }
void BM_BlurCalBackend(benchmark::State& state) { blurOnBackend(state, "cal"); }

// Arguments: width, height, radius.
BENCHMARK(BM_BlurCpuBackend)->Args({1024, 1024, 10})->Args({3840, 2160, 10})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlurCalBackend)->Args({1024, 1024, 10})->Args({3840, 2160, 10})->Unit(benchmark::kMillisecond)->UseRealTime();
// The smallest call, where the fixed costs of a run weigh most ...
BENCHMARK(BM_BlurCalBackend)->Args({16, 16, 2})->Unit(benchmark::kMicrosecond)->UseRealTime();

// ... against what counting a pass's run adds to it (two per call), from one
// thread and from many at once on the same pass.
void BM_CountPassRun(benchmark::State& state) {
  brook::PassUsage& usage = brook::passUsage("bench_counted_pass ");
  for (auto _ : state) usage.countRun(brook::RanOn::NativeCode);
}
BENCHMARK(BM_CountPassRun)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
