// The vector core of the fast CPU forms on one thread, without the runtime:
// each pass over a whole frame in chunks as the range workers make them,
// against a plain copy of the same frame. Counters give the time per output
// word in cycles of the nominal clock ("cycles_per_word"), so that a pass
// can be read as so many copies.
//   BM_VectorCorePass/RADIUS/PASS/WIDTH/HEIGHT   PASS 1 reads image rows and
//       writes the transposed image, PASS 2 the other way
//   BM_FrameCopy/WIDTH/HEIGHT                    one memcpy of the frame
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "bench/bench_frame.h"
#include "kernels/fast_blur.h"
#include "kernels/fast_blur_simd.h"

namespace {


// 64-byte aligned words advised for huge pages, as stream storage is.
struct AlignedWords {
  struct Free {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint32_t, Free> words;
  explicit AlignedWords(size_t count)
      : words(static_cast<uint32_t*>(std::aligned_alloc(64, (count * sizeof(uint32_t) + 63) / 64 * 64))) {
    if (!words) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(words.get(), (count * sizeof(uint32_t) + 63) / 64 * 64, MADV_HUGEPAGE);
#endif
    std::memset(words.get(), 0, count * sizeof(uint32_t));
  }
  uint32_t* get() const { return words.get(); }
};

const bench::Frame& frameFor(int32_t width, int32_t height, int32_t radius) {
  static std::vector<std::unique_ptr<bench::Frame>> frames;
  for (const auto& f : frames) {
    if (f->width == width && f->height == height && f->radius == radius) return *f;
  }
  frames.push_back(std::make_unique<bench::Frame>(bench::makeFrame(width, height, radius)));
  return *frames.back();
}

void setWordCounters(benchmark::State& state, int64_t wordsPerIteration) {
  const double words = static_cast<double>(state.iterations()) * static_cast<double>(wordsPerIteration);
  state.SetItemsProcessed(static_cast<int64_t>(words));
  // Shown as time · clock / words: the rate of words per cycle, inverted.
  state.counters["cycles_per_word"] = benchmark::Counter(
      words / benchmark::CPUInfo::Get().cycles_per_second, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VectorCorePass(benchmark::State& state) {
  const auto radius = static_cast<int32_t>(state.range(0));
  const bool second = state.range(1) == 2;
  const auto width = static_cast<int32_t>(state.range(2)), height = static_cast<int32_t>(state.range(3));
  const bench::Frame& frame = frameFor(width, height, radius);
  // The first pass reads the image (height rows of width); the second the
  // transposed image (width rows of height). The second pass's words are
  // the frame's own, read as that shape: what matters is a third keyed out.
  const int32_t sourceRows = second ? width : height, sourceColumns = second ? height : width;
  const size_t count = static_cast<size_t>(width) * height;
  AlignedWords source(count), output(count);
  std::memcpy(source.get(), frame.pixels.data(), count * sizeof(uint32_t));

  const int32_t weightCount = static_cast<int32_t>(frame.weights.size());
  const int32_t weightLower = 0, imageLower[2] = {0, 0};
  const int32_t imageExtents[2] = {sourceRows, sourceColumns};
  const brook::GatherView weights{1, 4, &weightCount, &weightLower, &weightCount, frame.weights.data()};
  const brook::GatherView image{2, 4, imageExtents, imageLower, imageExtents, source.get()};

  kernels::fast::FastPass pass;
  const auto kind = second ? kernels::fast::PassKind::Vertical : kernels::fast::PassKind::Horizontal;
  if (!kernels::fast::preparePass(pass, kind, radius, weights, image, sourceColumns)) {
    state.SkipWithError("the vector core does not take this pass");
    return;
  }
  kernels::fast::PassSetup& setup = pass.setup;
  setup.fillColor = 0x00808080;
  setup.mix = 800;

  // Output run k (source column k) is the output's row k, sourceRows words.
  std::vector<uint32_t*> runs(static_cast<size_t>(sourceColumns));
  for (int32_t k = 0; k < sourceColumns; ++k) runs[k] = output.get() + static_cast<size_t>(k) * sourceRows;
  for (auto _ : state) {
    for (int32_t column = 0; column < sourceColumns; column += kernels::fast::kChunkColumns) {
      const int32_t columns = std::min(kernels::fast::kChunkColumns, sourceColumns - column);
      kernels::fast::computeChunk(setup, {0, sourceRows, column, columns, runs.data() + column});
    }
    benchmark::DoNotOptimize(output.get());
    benchmark::ClobberMemory();
  }
  setWordCounters(state, static_cast<int64_t>(count));
}

void BM_FrameCopy(benchmark::State& state) {
  const auto width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  const size_t count = static_cast<size_t>(width) * height;
  AlignedWords source(count), output(count);
  std::memcpy(source.get(), frameFor(width, height, 3).pixels.data(), count * sizeof(uint32_t));
  for (auto _ : state) {
    std::memcpy(output.get(), source.get(), count * sizeof(uint32_t));
    benchmark::DoNotOptimize(output.get());
    benchmark::ClobberMemory();
  }
  setWordCounters(state, static_cast<int64_t>(count));
}

// The 4K frame, and one whose source and output fit the last-level cache.
BENCHMARK(BM_VectorCorePass)->ArgsProduct({{3, 10, 50}, {1, 2}, {3840}, {2160}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorCorePass)->ArgsProduct({{3, 10, 50}, {1, 2}, {1024}, {1024}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCopy)->Args({3840, 2160})->Args({1024, 1024})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
