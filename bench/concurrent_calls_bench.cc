// Blur calls from several threads at once, each thread blurring its own
// image in a loop, as a service calls the filter from its request threads.
// items_per_second is calls per second of all threads together; compare a
// row with the same image's one-thread row. Every call copies its input
// frame first (a call blurs in place), in the one-thread rows too.
//
// The allocator's thresholds are fixed first: otherwise the main thread,
// which runs the one-thread rows, hands the pages of a call's 256 KiB streams
// back to the system after every call and faults them in again on the next
// (about a third of a 256x256 call), while the other threads' allocator arenas
// keep them; the rows would then compare allocators, not calls.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/bench_frame.h"
#include "jni/blur_call.h"
#include "jni/pinned_blur.h"
#include "runtime/runtime.h"

namespace {

void callsFromThreads(benchmark::State& state, const char* backend) {
  brook::Runtime::getInstance()->selectBackend(backend);
  const auto width = static_cast<int32_t>(state.range(0));
  const auto height = static_cast<int32_t>(state.range(1));
  const bench::Frame frame = bench::makeFrame(width, height, 10);
  std::vector<int32_t> pixels(frame.pixels.size()), transposed(frame.transposed.size());
  const BlurCall call{frame.radius, width, height, 0, 0, height, width, 0x00808080, 800};
  for (auto _ : state) {
    std::memcpy(pixels.data(), frame.pixels.data(), pixels.size() * sizeof(int32_t));
    std::memcpy(transposed.data(), frame.transposed.data(), transposed.size() * sizeof(int32_t));
    ErrorRecord record;
    runPinnedBlur(record, call, frame.weights.data(), pixels.data(), transposed.data());
    if (record.code != 0) state.SkipWithError(record.message.c_str());
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CpuCallsFromThreads(benchmark::State& state) { callsFromThreads(state, "cpu"); }
void BM_CalCallsFromThreads(benchmark::State& state) { callsFromThreads(state, "cal"); }

// 1, 2, 4, 8 threads and one per core.
void threadCounts(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (const int t : {1, 2, 4, 8}) {
    if (t < cores) b->Threads(t);
  }
  b->Threads(cores);
}

void cpuSizes(benchmark::internal::Benchmark* b) {
  b->Args({64, 64})->Args({256, 256})->Args({1024, 1024})->Args({3840, 2160});
  threadCounts(b);
  b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

void calSizes(benchmark::internal::Benchmark* b) {
  b->Args({256, 256});
  threadCounts(b);
  b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_CpuCallsFromThreads)->Apply(cpuSizes);
BENCHMARK(BM_CalCallsFromThreads)->Apply(calSizes);

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
