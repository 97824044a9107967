// Whole blur calls on the backend and "cal" device that the environment
// names (BROOK_BACKEND, BROOK_CAL_DEVICE), which the runtime reads once per
// process; bench/cal_devices.sh runs this once per device, side by side. The
// first call, which translates, compiles or builds the pass programs, is
// timed apart from the steady calls and reported as first_call_ms, with the
// OpenCL build time in it as build_ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "bench/bench_frame.h"
#include "jni/blur_call.h"
#include "jni/host_preparation.h"
#include "pipeline/blur_pipeline.h"
#include "runtime/cal/opencl/program_cache.h"

namespace {

bool call(const bench::Frame& frame, std::vector<int32_t>& pixels, std::vector<int32_t>& transposed) {
  const BlurCall blur{frame.radius, frame.width, frame.height, 0, 0, frame.height, frame.width, 0x00808080, 800};
  pixels = frame.pixels;
  transposed = frame.transposed;
  prepareImage(blur, pixels.data());
  prepareWorkArray(blur, transposed.data());
  ErrorRecord record;
  runBlurPipeline(record, frame.radius, frame.weights.data(), pixels.data(), transposed.data(), frame.width,
                  frame.height, 0, 0, frame.height, frame.width, blur.fillColor, blur.mix);
  return record.code == 0;
}

void BM_BlurCall(benchmark::State& state) {
  const bench::Frame frame = bench::makeFrame(static_cast<int32_t>(state.range(0)),
                                              static_cast<int32_t>(state.range(1)),
                                              static_cast<int32_t>(state.range(2)));
  std::vector<int32_t> pixels, transposed;
  // The first call of each frame shape in the process pays for the programs.
  static std::set<std::tuple<int64_t, int64_t, int64_t>> seen;
  static double firstCallMs = 0, buildMs = 0;
  if (seen.insert({state.range(0), state.range(1), state.range(2)}).second) {
    const auto buildBefore = brook::opencl::totalBuildTime();
    const auto start = std::chrono::steady_clock::now();
    if (!call(frame, pixels, transposed)) {
      state.SkipWithError("the call failed");
      return;
    }
    firstCallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    buildMs = std::chrono::duration<double, std::milli>(brook::opencl::totalBuildTime() - buildBefore).count();
  }
  for (auto _ : state) {
    if (!call(frame, pixels, transposed)) state.SkipWithError("the call failed");
    benchmark::DoNotOptimize(pixels.data());
  }
  state.counters["first_call_ms"] = firstCallMs;
  state.counters["build_ms"] = buildMs;
  state.SetItemsProcessed(state.iterations() * frame.width * frame.height);
}

// Arguments: width, height, radius.
BENCHMARK(BM_BlurCall)
    ->ArgsProduct({{1024}, {1024}, {3, 10, 50}})
    ->ArgsProduct({{3840}, {2160}, {3, 10, 50}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
