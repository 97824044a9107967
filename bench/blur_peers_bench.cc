// Our CPU backend against its peers, side by side in one run, on a keyed
// ARGB frame (a third of the pixels transparent, scattered at random unless
// the name says Disc; region the whole frame; integer Gaussian weights):
//   Ours      a whole call on the "cpu" backend, as the entry point makes it
//             once the arrays are pinned (OursCal: on the "cal" backend)
//   Literal   a plain single-threaded transcription of the element functions
//             and their gather reads, with the call's copies
//   OpenCV    GaussianBlur and sepFilter2D on 8UC4 with the same kernel
//   Memory    five whole-image copies in parallel, the bytes a call moved
//             before the image's preparation and copies were fused (a call
//             now makes four whole-image sweeps: see docs/performance.md)
// The second argument of each benchmark is the thread count (0 = the whole
// pool). Items are frame pixels, so items per second compare directly.
#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_frame.h"
#include "jni/blur_call.h"
#include "jni/host_preparation.h"
#include "jni/pinned_blur.h"
#include "kernels/launch.h"
#include "pipeline/blur_pipeline.h"
#include "pipeline/blur_stages.h"
#include "pipeline/stream_handle.h"
#include "runtime/runtime.h"

#ifdef MATTEGEN_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int32_t kFillColor = 0x00808080;
constexpr int32_t kMix = 800;

using bench::Frame;
using bench::makeFrame;

// Frames are large; each shape is made once per run.
const Frame& frameOf(int32_t width, int32_t height, int32_t radius, bench::Keying keying = bench::Keying::Scattered) {
  static std::vector<std::unique_ptr<Frame>> frames;
  for (const auto& f : frames) {
    if (f->width == width && f->height == height && f->radius == radius && f->keying == keying) return *f;
  }
  frames.push_back(std::make_unique<Frame>(makeFrame(width, height, radius, keying)));
  return *frames.back();
}

// A limit on the worker pool for the benchmark's lifetime; 0 leaves it whole.
struct Threads {
  std::unique_ptr<tbb::global_control> limit;
  explicit Threads(int64_t count) {
    if (count > 0) {
      limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                    static_cast<size_t>(count));
    }
  }
};

void setCounters(benchmark::State& state, const Frame& f) {
  state.SetItemsProcessed(state.iterations() * f.width * f.height);
  state.counters["radius"] = f.radius;
  state.counters["pixels"] = static_cast<double>(f.width) * f.height;
}

// ---------------------------------------------------------------- ours

// A whole call as the entry point makes it once the arrays are pinned
// (runPinnedBlur: the work array's margins, then the driver, which prepares
// the image on its way into its stream). `timePreparation` off instead runs
// the driver over arrays prepared in place beforehand, untimed, to show what
// the runtime itself takes.
void runOurs(benchmark::State& state, int32_t width, int32_t height, int32_t radius, int64_t threads,
             bool timePreparation = true, bench::Keying keying = bench::Keying::Scattered,
             const char* backend = "cpu") {
  const Threads limit(threads);
  brook::Runtime::getInstance()->selectBackend(backend);
  const Frame& f = frameOf(width, height, radius, keying);
  std::vector<int32_t> pixels(f.pixels.size()), transposed(f.transposed.size());
  const BlurCall call{radius, width, height, 0, 0, height, width, kFillColor, kMix};
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(f.pixels.begin(), f.pixels.end(), pixels.begin());
    std::copy(f.transposed.begin(), f.transposed.end(), transposed.begin());
    ErrorRecord record;
    if (timePreparation) {
      state.ResumeTiming();
      runPinnedBlur(record, call, f.weights.data(), pixels.data(), transposed.data());
    } else {
      prepareImage(call, pixels.data());
      prepareWorkArray(call, transposed.data());
      state.ResumeTiming();
      runBlurPipeline(record, radius, f.weights.data(), pixels.data(), transposed.data(), width, height, 0, 0,
                      height, width, kFillColor, kMix);
    }
    if (record.code != 0) state.SkipWithError(record.message.c_str());
    benchmark::DoNotOptimize(pixels.data());
  }
  setCounters(state, f);
}

void BM_Ours(benchmark::State& state) {
  runOurs(state, 3840, 2160, static_cast<int32_t>(state.range(0)), state.range(1));
}
void BM_OursPipeline(benchmark::State& state) {
  runOurs(state, 3840, 2160, static_cast<int32_t>(state.range(0)), state.range(1), false);
}
void BM_OursPixels(benchmark::State& state) {
  runOurs(state, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), 10, 0);
}
void BM_OursSmall(benchmark::State& state) { runOurs(state, 64, 64, static_cast<int32_t>(state.range(0)), 0); }
// The "cal" backend (pass programs compiled to native code) on the same frames.
void BM_OursCal(benchmark::State& state) {
  runOurs(state, 3840, 2160, static_cast<int32_t>(state.range(0)), state.range(1), true, bench::Keying::Scattered,
          "cal");
}
void BM_OursCalPixels(benchmark::State& state) {
  runOurs(state, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), 10, 0, true,
          bench::Keying::Scattered, "cal");
}
// The transparent third as one disc.
void BM_OursDisc(benchmark::State& state) {
  runOurs(state, 3840, 2160, static_cast<int32_t>(state.range(0)), state.range(1), true, bench::Keying::Disc);
}

// The driver's stages without its checks, the column pass storing into the
// image array, with the row pass run on its own first (argument 2 is 0) or
// held for the column pass, so that the two go together tile by tile and
// the row pass's words stay in cache (1): what the joint run buys, side by
// side. The arrays are prepared beforehand, untimed.
void BM_OursStages(benchmark::State& state) {
  const auto radius = static_cast<int32_t>(state.range(0));
  const Threads limit(state.range(1));
  const bool joint = state.range(2) != 0;
  const int32_t width = 3840, height = 2160;
  brook::Runtime::getInstance()->selectBackend("cpu");
  const Frame& f = frameOf(width, height, radius);
  std::vector<int32_t> pixels(f.pixels.size()), transposed(f.transposed.size());
  const BlurCall call{radius, width, height, 0, 0, height, width, kFillColor, kMix};
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(f.pixels.begin(), f.pixels.end(), pixels.begin());
    std::copy(f.transposed.begin(), f.transposed.end(), transposed.begin());
    prepareImage(call, pixels.data());
    prepareWorkArray(call, transposed.data());
    state.ResumeTiming();
    BlurStreams streams = createBlurStreams(radius, width, height);
    streams.weights.read(f.weights.data());
    streams.image.read(pixels.data());
    streams.transposed.read(transposed.data());
    bool intoHost = false;
    brook::PendingRun rowPass;
    if (joint) {
      launchRowPass(streams, radius, width, 0, 0, height, width, rowPass);
    } else {
      launchRowPass(streams, radius, width, 0, 0, height, width);
    }
    launchColumnPass(streams, radius, height, 0, 0, height, width, kFillColor, kMix, pixels.data(), intoHost,
                     rowPass);
    if (!intoHost || streams.image.errorCode() != 0) state.SkipWithError("the column pass did not store into host");
    benchmark::DoNotOptimize(pixels.data());
  }
  setCounters(state, f);
}

// Each pass alone on streams made once: where the time of a call goes.
// Arguments: radius, threads, pass (1 or 2), and the image's width and
// height, so that a frame that fits the caches shows what memory costs.
void BM_OursPass(benchmark::State& state) {
  const auto radius = static_cast<int32_t>(state.range(0));
  const Threads limit(state.range(1));
  const bool second = state.range(2) == 2;
  const auto width = static_cast<uint32_t>(state.range(3)), height = static_cast<uint32_t>(state.range(4));
  brook::Runtime::getInstance()->selectBackend("cpu");
  const Frame& f = frameOf(static_cast<int32_t>(width), static_cast<int32_t>(height), radius);
  const uint32_t weightCount = static_cast<uint32_t>(f.weights.size());
  const uint32_t imageExtents[] = {width, height}, transposedExtents[] = {height, width};
  StreamHandle weights = StreamHandle::create(1, &weightCount);
  StreamHandle image = StreamHandle::create(2, imageExtents);
  StreamHandle transposed = StreamHandle::create(2, transposedExtents);
  weights.read(f.weights.data());
  image.read(f.pixels.data());
  transposed.read(f.pixels.data());
  for (auto _ : state) {
    if (second) {
      atiGaussianBlur_kernel2_domain().domainOffset({0, 0, 0, 0});
      atiGaussianBlur_kernel2_domain().domainSize({width, height, 0, 0});
      atiGaussianBlur_kernel2(radius, weights, transposed, image, static_cast<int32_t>(height), kFillColor, kMix);
    } else {
      atiGaussianBlur_kernel1_domain().domainOffset({0, 0, 0, 0});
      atiGaussianBlur_kernel1_domain().domainSize({height, width, 0, 0});
      atiGaussianBlur_kernel1(radius, weights, image, transposed, static_cast<int32_t>(width));
    }
  }
  setCounters(state, f);
}

// ---------------------------------------------------------------- literal

// The gather view and gather read as the CPU forms have them.
struct View {
  uint32_t rank;
  int32_t elementSize;
  const int32_t* dimExtents;
  const int32_t* lowerBounds;
  const int32_t* upperBounds;
  const void* data;
};

int64_t reduce(const View& view, uint32_t d, int32_t c) {
  const float f = static_cast<float>(std::floor(static_cast<double>(c) + 0.25));
  const int64_t lo = view.lowerBounds[d];
  const int64_t hi = view.upperBounds[d];
  if (static_cast<double>(f) < 0.0) return lo;
  if (static_cast<double>(f) > static_cast<double>(hi - lo - 1)) return hi - 1;
  return lo + static_cast<int64_t>(f);
}
uint32_t elementAt(const View& view, int64_t element) {
  const auto* bytes = static_cast<const unsigned char*>(view.data);
  uint32_t word;
  std::memcpy(&word, bytes + element * view.elementSize, sizeof word);
  return word;
}
uint32_t gatherRead(const View& view, int32_t x) { return elementAt(view, reduce(view, 0, x)); }
uint32_t gatherRead(const View& view, int32_t x, int32_t y) {
  return elementAt(view, reduce(view, 0, y) * view.dimExtents[1] + reduce(view, 1, x));
}

int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t signedQuotient(int32_t a, int32_t b) {
  const uint32_t ma = static_cast<uint32_t>(a < 0 ? wrapSub(0, a) : a);
  const uint32_t mb = static_cast<uint32_t>(b < 0 ? wrapSub(0, b) : b);
  const uint32_t m = mb == 0 ? 0xFFFFFFFFu : ma / mb;
  const bool negative = ((static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b)) & 0x80000000u) != 0;
  return static_cast<int32_t>(negative ? 0u - m : m);
}

struct Sums {
  int32_t red = 0, green = 0, blue = 0, weight = 0;
};

template <typename PixelAt>
Sums windowSums(const View& weights, int32_t radius, int32_t centre, int32_t extent, PixelAt pixelAt) {
  const int32_t first = wrapSub(centre, radius), last = wrapAdd(centre, radius), lastValid = wrapSub(extent, 1);
  const int32_t lo = wrapSub(first > 0 ? first : 0, centre);
  const int32_t hi = wrapSub(last < lastValid ? last : lastValid, centre);
  Sums s;
  for (int64_t i64 = lo; i64 <= hi; ++i64) {
    const auto i = static_cast<int32_t>(i64);
    const uint32_t p = pixelAt(i);
    const auto w = static_cast<int32_t>(gatherRead(weights, wrapAdd(radius, i)));
    s.red = wrapAdd(s.red, wrapMul(static_cast<int32_t>((p >> 16) & 0xFF), w));
    s.green = wrapAdd(s.green, wrapMul(static_cast<int32_t>((p >> 8) & 0xFF), w));
    s.blue = wrapAdd(s.blue, wrapMul(static_cast<int32_t>(p & 0xFF), w));
    s.weight = wrapAdd(s.weight, w);
  }
  return s;
}

uint32_t compose(uint32_t high, int32_t r, int32_t g, int32_t b) {
  return high | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

int32_t mixChannel(int32_t mean, int32_t fill, int32_t mix) {
  return signedQuotient(wrapAdd(wrapMul(mix, mean), wrapMul(fill, wrapSub(1000, mix))), 1000);
}

// One whole call: the three stream reads, both passes element by element over
// the region, and the write-back.
void literalCall(const Frame& f, int32_t* pixels, const int32_t* transposedHost) {
  const int32_t W = f.width, H = f.height, R = f.radius;
  const size_t count = static_cast<size_t>(W) * H;
  std::vector<uint32_t> weights(f.weights.size()), image(count), transposed(count);
  std::memcpy(weights.data(), f.weights.data(), weights.size() * 4);
  std::memcpy(image.data(), pixels, count * 4);
  std::memcpy(transposed.data(), transposedHost, count * 4);
  const int32_t weightExtent[] = {static_cast<int32_t>(weights.size())}, zero[] = {0, 0};
  const int32_t imageExtents[] = {H, W}, transposedExtents[] = {W, H};
  const View w{1, 4, weightExtent, zero, weightExtent, weights.data()};
  const View img{2, 4, imageExtents, zero, imageExtents, image.data()};
  const View tr{2, 4, transposedExtents, zero, transposedExtents, transposed.data()};
  for (int32_t c = 0; c < W; ++c) {
    for (int32_t r = 0; r < H; ++r) {
      const uint32_t alpha = gatherRead(img, c, r) & 0xFF000000u;
      const Sums s = windowSums(w, R, c, W, [&](int32_t i) { return gatherRead(img, wrapAdd(c, i), r); });
      transposed[static_cast<size_t>(c) * H + r] =
          compose(alpha, signedQuotient(s.red, s.weight), signedQuotient(s.green, s.weight),
                  signedQuotient(s.blue, s.weight));
    }
  }
  const auto fill = static_cast<uint32_t>(kFillColor);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const uint32_t centre = gatherRead(tr, y, x);
      uint32_t word = 0;
      if ((centre & 0xFF000000u) == 0) {
        const Sums s = windowSums(w, R, y, H, [&](int32_t i) { return gatherRead(tr, wrapAdd(y, i), x); });
        word = compose(0xFF000000u,
                       mixChannel(signedQuotient(s.red, s.weight), static_cast<int32_t>((fill >> 16) & 0xFF), kMix),
                       mixChannel(signedQuotient(s.green, s.weight), static_cast<int32_t>((fill >> 8) & 0xFF), kMix),
                       mixChannel(signedQuotient(s.blue, s.weight), static_cast<int32_t>(fill & 0xFF), kMix));
      }
      image[static_cast<size_t>(y) * W + x] = word;
    }
  }
  std::memcpy(pixels, image.data(), count * 4);
}

void runLiteral(benchmark::State& state, int32_t width, int32_t height, int32_t radius,
                bench::Keying keying = bench::Keying::Scattered) {
  const Frame& f = frameOf(width, height, radius, keying);
  std::vector<int32_t> pixels(f.pixels.size()), transposed(f.transposed.size());
  const BlurCall call{radius, width, height, 0, 0, height, width, kFillColor, kMix};
  for (auto _ : state) {
    state.PauseTiming();
    pixels = f.pixels;
    transposed = f.transposed;
    state.ResumeTiming();
    prepareImage(call, pixels.data());
    prepareWorkArray(call, transposed.data());
    literalCall(f, pixels.data(), transposed.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  setCounters(state, f);
}

void BM_Literal(benchmark::State& state) { runLiteral(state, 3840, 2160, static_cast<int32_t>(state.range(0))); }
void BM_LiteralSmall(benchmark::State& state) { runLiteral(state, 64, 64, static_cast<int32_t>(state.range(0))); }
void BM_LiteralDisc(benchmark::State& state) {
  runLiteral(state, 3840, 2160, static_cast<int32_t>(state.range(0)), bench::Keying::Disc);
}

// ---------------------------------------------------------------- memory bound

void parallelCopy(void* to, const void* from, size_t bytes) {
  constexpr size_t kBlock = size_t{256} << 10;
  const size_t blocks = (bytes + kBlock - 1) / kBlock;
  tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks), [&](const tbb::blocked_range<size_t>& r) {
    const size_t first = r.begin() * kBlock, end = std::min(bytes, r.end() * kBlock);
    std::memcpy(static_cast<char*>(to) + first, static_cast<const char*>(from) + first, end - first);
  });
}

void BM_MemoryBound(benchmark::State& state) {
  const Threads limit(state.range(1));
  const Frame& f = frameOf(3840, 2160, static_cast<int32_t>(state.range(0)));
  const size_t bytes = f.pixels.size() * sizeof(int32_t);
  std::vector<int32_t> host = f.pixels, hostTransposed = f.transposed, a(f.pixels.size()), b(f.pixels.size());
  for (auto _ : state) {
    parallelCopy(a.data(), host.data(), bytes);            // image into its stream
    parallelCopy(b.data(), hostTransposed.data(), bytes);  // work array into its stream
    parallelCopy(b.data(), a.data(), bytes);               // first pass
    parallelCopy(a.data(), b.data(), bytes);               // second pass
    parallelCopy(host.data(), a.data(), bytes);            // write-back
    benchmark::DoNotOptimize(host.data());
  }
  setCounters(state, f);
}

// ---------------------------------------------------------------- OpenCV

#ifdef MATTEGEN_BENCH_OPENCV
struct OpenCvThreads {
  int before = cv::getNumThreads();
  explicit OpenCvThreads(int64_t count) {
    if (count > 0) cv::setNumThreads(static_cast<int>(count));
  }
  ~OpenCvThreads() { cv::setNumThreads(before); }
};

void runOpenCv(benchmark::State& state, int32_t width, int32_t height, int32_t radius, int64_t threads,
               bool separable) {
  const OpenCvThreads limit(threads);
  const Frame& f = frameOf(width, height, radius);
  cv::Mat source(height, width, CV_8UC4, const_cast<int32_t*>(f.pixels.data()));
  cv::Mat result(height, width, CV_8UC4);
  double total = 0;
  for (const int32_t w : f.weights) total += w;
  cv::Mat kernel(1, static_cast<int>(f.weights.size()), CV_32F);
  for (size_t i = 0; i < f.weights.size(); ++i) kernel.at<float>(0, static_cast<int>(i)) = static_cast<float>(f.weights[i] / total);
  const cv::Size size(2 * radius + 1, 2 * radius + 1);
  for (auto _ : state) {
    if (separable) {
      cv::sepFilter2D(source, result, -1, kernel, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    } else {
      cv::GaussianBlur(source, result, size, f.sigma, f.sigma, cv::BORDER_REPLICATE);
    }
    benchmark::DoNotOptimize(result.data);
  }
  setCounters(state, f);
}

void BM_OpenCvGaussianBlur(benchmark::State& state) {
  runOpenCv(state, 3840, 2160, static_cast<int32_t>(state.range(0)), state.range(1), false);
}
void BM_OpenCvSepFilter2D(benchmark::State& state) {
  runOpenCv(state, 3840, 2160, static_cast<int32_t>(state.range(0)), state.range(1), true);
}
void BM_OpenCvGaussianBlurPixels(benchmark::State& state) {
  runOpenCv(state, static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), 10, 0, false);
}
#endif

// Radius × threads for the side-by-side table.
void radiiAndThreads(benchmark::internal::Benchmark* b) {
  for (const int64_t threads : {0, 2}) {
    for (const int64_t radius : {3, 10, 50}) b->Args({radius, threads});
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void radiusSweep(benchmark::internal::Benchmark* b) {
  for (const int64_t radius : {1, 2, 5, 20, 30, 75, 100}) b->Args({radius, 0});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void pixelSweep(benchmark::internal::Benchmark* b) {
  for (const auto& [w, h] : std::vector<std::pair<int64_t, int64_t>>{
           {480, 270}, {960, 540}, {1920, 1080}, {2880, 1620}, {3840, 2160}, {5120, 2880}}) {
    b->Args({w, h});
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Ours)->Apply(radiiAndThreads);
BENCHMARK(BM_OursDisc)->Apply(radiiAndThreads);
BENCHMARK(BM_OursCal)->Args({3, 0})->Args({10, 0})->Args({50, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursCalPixels)->Apply(pixelSweep);
BENCHMARK(BM_OursPipeline)->Apply(radiiAndThreads);
BENCHMARK(BM_Ours)->Name("BM_OursRadiusSweep")->Apply(radiusSweep);
BENCHMARK(BM_OursPixels)->Apply(pixelSweep);
BENCHMARK(BM_OursStages)->ArgsProduct({{3, 10, 50}, {0, 2}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursPass)->ArgsProduct({{3, 10, 50}, {0, 2}, {1, 2}, {3840}, {2160}})->Unit(benchmark::kMillisecond)->UseRealTime();
// 1024x1024: both streams (8 MiB) stay in the last-level cache.
BENCHMARK(BM_OursPass)->Name("BM_OursPassInCache")->ArgsProduct({{10}, {0, 2}, {1, 2}, {1024}, {1024}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursSmall)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MemoryBound)->Args({10, 0})->Args({10, 2})->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef MATTEGEN_BENCH_OPENCV
BENCHMARK(BM_OpenCvGaussianBlur)->Apply(radiiAndThreads);
BENCHMARK(BM_OpenCvGaussianBlur)->Name("BM_OpenCvGaussianBlurRadiusSweep")->Apply(radiusSweep);
BENCHMARK(BM_OpenCvGaussianBlurPixels)->Apply(pixelSweep);
BENCHMARK(BM_OpenCvSepFilter2D)->Apply(radiiAndThreads);
#endif
// The transcription runs for seconds on a full frame: one iteration each.
BENCHMARK(BM_Literal)->Arg(3)->Arg(10)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiteralDisc)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiteralSmall)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
