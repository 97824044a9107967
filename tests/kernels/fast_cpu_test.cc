// The range workers' vector forms against the element functions, word for
// word, on every vector instruction set this machine runs: random images,
// weights that overflow, sum to zero or to INT_MIN, mixes outside 0..1000,
// regions touching each edge, sizes that leave every kind of vector tail,
// and ranges cut at arbitrary elements.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernels/fast_blur_simd.h"
#include "kernels/horizontal_pass.h"
#include "kernels/range_worker.h"
#include "kernels/vertical_pass.h"
#include "runtime/cpu/cpu_kernel_context.h"
#include "runtime/cpu/indexof.h"

namespace {

struct Domain {
  int32_t x, y, width, height;  // in output coordinates
};

// Element numbers run row by row over the domain, as the CPU backend has
// them; `runs` off answers one element per run, as a context may, and
// `backwards` numbers the domain rows from the last one up.
class Context final : public brook::CpuKernelContext {
 public:
  Context(uint32_t* base, int32_t rowLength, Domain domain, bool runs, bool backwards)
      : base_(base), rowLength_(rowLength), domain_(domain), runs_(runs), backwards_(backwards) {}

  int32_t count() const { return domain_.width * domain_.height; }
  bool isInDomain(int32_t e) const override { return e >= 0 && e < count(); }
  void* outputAddress(void*, int32_t e) const override {
    if (!isInDomain(e)) return &discard_;
    const int32_t row = backwards_ ? domain_.height - 1 - e / domain_.width : e / domain_.width;
    return base_ + static_cast<size_t>(domain_.y + row) * rowLength_ + domain_.x + e % domain_.width;
  }
  int32_t rowRunLength(int32_t e, int32_t end) const override {
    if (!runs_ || !isInDomain(e)) return CpuKernelContext::rowRunLength(e, end);
    return std::min(end - e, domain_.width - e % domain_.width);
  }

 private:
  uint32_t* base_;
  int32_t rowLength_;
  Domain domain_;
  bool runs_;
  bool backwards_;
  mutable uint32_t discard_ = 0;
};

struct View {
  int32_t extents[2], lower[2], upper[2];
  brook::GatherView view;
  View(const std::vector<uint32_t>& data, std::vector<int32_t> slowestFirst, int32_t lowerBound = 0) {
    const auto rank = static_cast<uint32_t>(slowestFirst.size());
    for (uint32_t d = 0; d < rank; ++d) {
      extents[d] = slowestFirst[d];
      lower[d] = lowerBound;
      upper[d] = slowestFirst[d];
    }
    view = {rank, 4, extents, lower, upper, data.data()};
  }
};

// Output rows start on 64-byte lines, as in stream storage, so that runs of
// a multiple of 16 words take the streaming stores and others do not.
struct AlignedWords {
  std::vector<uint32_t> storage;
  uint32_t* data;
  explicit AlignedWords(const std::vector<uint32_t>& words) : storage(words.size() + 16) {
    const auto address = reinterpret_cast<uintptr_t>(storage.data());
    data = storage.data() + (64 - address % 64) % 64 / sizeof(uint32_t);
    std::copy(words.begin(), words.end(), data);
  }
};

struct PassCase {
  bool vertical;
  int32_t sourceRows, sourceColumns;  // the output is the transpose
  int32_t radius, extent;             // extent: the width or height argument
  std::vector<uint32_t> weights, source;
  Domain domain;
  int32_t fillColor, mix;
  bool runs = true;
  bool backwards = false;
  int32_t lowerBound = 0;  // of the source view
  // Output columns and rows past the source's transpose.
  int32_t extraOutputColumns = 0, extraOutputRows = 0;
  std::string what;
};

// Runs the pass with the element functions and with the range worker over
// ranges cut at random points, from the same output contents.
void expectSameWords(const PassCase& c, std::mt19937& random) {
  const View weights(c.weights, {static_cast<int32_t>(c.weights.size())});
  const View source(c.source, {c.sourceRows, c.sourceColumns}, c.lowerBound);
  // Output (x, y) reads source row x, column y: the output has sourceColumns rows.
  const int32_t rowLength = c.sourceRows + c.extraOutputColumns;
  std::vector<uint32_t> initial(static_cast<size_t>(rowLength) * (c.sourceColumns + c.extraOutputRows));
  for (uint32_t& w : initial) w = static_cast<uint32_t>(random());
  AlignedWords expectedWords(initial), actualWords(initial);
  uint32_t* expected = expectedWords.data;
  uint32_t* actual = actualWords.data;
  const size_t size = initial.size();

  int32_t radius = c.radius, extent = c.extent, fill = c.fillColor, mix = c.mix;
  void* arguments[7] = {&radius, const_cast<brook::GatherView*>(&weights.view),
                        const_cast<brook::GatherView*>(&source.view), nullptr, &extent, &fill, &mix};

  {
    const Context context(expected, rowLength, c.domain, c.runs, c.backwards);
    brook::detail::setCurrentOutput({expected, size, static_cast<uint32_t>(rowLength)});
    kernels::forEachOutputElement(context, nullptr, 0, context.count(), [&](kernels::OutputElement& e) {
      if (c.vertical) {
        atiGaussianBlur_kernel2_element(&radius, weights.view, source.view, e, &extent, &fill, &mix);
      } else {
        atiGaussianBlur_kernel1_element(&radius, weights.view, source.view, e, &extent);
      }
    });
  }
  {
    const Context context(actual, rowLength, c.domain, c.runs, c.backwards);
    brook::detail::setCurrentOutput({actual, size, static_cast<uint32_t>(rowLength)});
    // Ranges of any length, also past either end of the domain.
    int32_t first = -static_cast<int32_t>(random() % 3);
    while (first < context.count()) {
      const int32_t end = first + 1 + static_cast<int32_t>(random() % (random() % 4 == 0 ? 7 : 3000));
      if (c.vertical) {
        atiGaussianBlur_kernel2_range(context, arguments, first, end);
      } else {
        atiGaussianBlur_kernel1_range(context, arguments, first, end);
      }
      first = end;
    }
  }
  brook::detail::setCurrentOutput({});
  for (size_t i = 0; i < size; ++i) {
    ASSERT_EQ(actual[i], expected[i]) << c.what << ": element " << i % rowLength << ", " << i / rowLength;
  }
}

enum class Weights { Bell, Small, Wide, ZeroSum, IntMin, Mixed, Positive, Sparse, AtTheLimit, PastTheLimit };

// The largest weight sum whose channel sums (255 times it) stay below 2^31.
constexpr int64_t kLimitSum = INT32_MAX / 255;

std::vector<uint32_t> weightsOf(Weights kind, int32_t radius, std::mt19937& random) {
  std::vector<uint32_t> w(2 * static_cast<size_t>(radius) + 1);
  const uint32_t mixedValues[] = {0x80000000u, 0xFFFFFFFFu, 0, 1, 0x10000u, 0xFFFF0000u, 0x7FFFu, 0xFFFF8000u, 0x8000u,
                              0x7FFFFFFFu};
  for (size_t i = 0; i < w.size(); ++i) {
    const auto k = static_cast<int64_t>(i) - radius;
    switch (kind) {
      case Weights::Bell: w[i] = static_cast<uint32_t>(4096 / (1 + k * k)) + 1; break;
      case Weights::Small: w[i] = static_cast<uint32_t>(static_cast<int32_t>(random() % 65536) - 32768); break;
      case Weights::Wide: w[i] = static_cast<uint32_t>(random()); break;
      // Symmetric weights of opposite signs: whole windows sum to 0.
      case Weights::ZeroSum: w[i] = static_cast<uint32_t>(k == 0 ? 0 : (k < 0 ? -(1 + k * k) : (1 + k * k))); break;
      // Odd channels times INT_MIN give INT_MIN sums, divided by INT_MIN or -1.
      case Weights::IntMin: w[i] = i == 0 ? 0xFFFFFFFFu : (i % 2 == 0 ? 0x80000000u : 0u); break;
      case Weights::Mixed: w[i] = mixedValues[random() % std::size(mixedValues)]; break;
      // Never negative, some above 16 bits, some 0 (windows near an edge may sum to 0).
      case Weights::Positive: w[i] = random() % 4 == 0 ? 0u : static_cast<uint32_t>(random() % 70000); break;
      // Mostly 0, else 1 or 2: windows that sum to 0, 1 and 2 side by side.
      case Weights::Sparse: w[i] = random() % 4 == 0 ? static_cast<uint32_t>(1 + random() % 2) : 0u; break;
      case Weights::AtTheLimit:
      case Weights::PastTheLimit: w[i] = static_cast<uint32_t>(kLimitSum / static_cast<int64_t>(w.size())); break;
    }
  }
  // Sums of exactly the limit and one more: the centre takes the rest.
  if (kind == Weights::AtTheLimit || kind == Weights::PastTheLimit) {
    const int64_t total = kLimitSum + (kind == Weights::PastTheLimit ? 1 : 0);
    w[static_cast<size_t>(radius)] += static_cast<uint32_t>(total - static_cast<int64_t>(w[0]) * static_cast<int64_t>(w.size()));
  }
  return w;
}

// Keyed-out pixels (alpha 0, which the vertical pass mixes) either scattered
// at random or in bands, as keyed images have them: long opaque stretches
// beside long transparent ones.
std::vector<uint32_t> imageOf(int32_t rows, int32_t columns, bool bands, std::mt19937& random) {
  std::vector<uint32_t> image(static_cast<size_t>(rows) * columns);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      uint32_t& p = image[static_cast<size_t>(r) * columns + c];
      p = static_cast<uint32_t>(random());
      const bool keyedOut = bands ? (r / 5 + c / 37) % 3 == 0 : random() % 2 == 0;
      if (keyedOut) p &= 0x00FFFFFFu;
    }
  }
  return image;
}

// Each Highway target the library was built for and the machine runs.
class FastCpuForms : public ::testing::TestWithParam<int64_t> {
 protected:
  void SetUp() override { hwy::SetSupportedTargetsForTest(GetParam()); }
  void TearDown() override { hwy::SetSupportedTargetsForTest(0); }
};

TEST(FastCpuForms, ShortDivisionByThousandIsExactOverTheMixRange) {
  for (uint32_t x = 0; x <= 255000; ++x) ASSERT_EQ(kernels::fast::smallThousandth(x), x / 1000) << x;
}

TEST_P(FastCpuForms, MatchTheElementFunctionsOnRandomCases) {
  std::mt19937 random(20240611u);
  // Sizes below, at and above every vector width, tile height and chunk width.
  const int32_t sizes[] = {1, 2, 3, 5, 8, 15, 16, 17, 31, 32, 33, 47, 48, 64, 129, 150, 263};
  const int32_t radii[] = {0, 1, 2, 3, 7, 10, 16, 31, 50, 100};
  const Weights kinds[] = {Weights::Bell,     Weights::Small,      Weights::Wide,
                           Weights::ZeroSum,  Weights::IntMin,     Weights::Mixed,
                           Weights::Positive, Weights::Sparse,     Weights::AtTheLimit,
                           Weights::PastTheLimit};
  const int32_t mixes[] = {800, 0, 1000, 333, -5000, 2000, INT_MIN, INT_MAX};
  for (int n = 0; n < 240; ++n) {
    PassCase c;
    c.vertical = n % 2 == 1;
    c.sourceRows = sizes[random() % std::size(sizes)];
    c.sourceColumns = sizes[random() % std::size(sizes)];
    c.radius = n % 17 == 0 ? c.sourceColumns + 5 : radii[random() % std::size(radii)];
    c.extent = c.sourceColumns;
    const Weights kind = kinds[random() % std::size(kinds)];
    c.weights = weightsOf(kind, c.radius, random);
    c.source = imageOf(c.sourceRows, c.sourceColumns, n % 3 == 2, random);
    // Output coordinates: x runs over source rows, y over source columns.
    // Regions: whole, touching one or two edges, inside, one element.
    const int32_t X = c.sourceRows, Y = c.sourceColumns;
    auto cut = [&](int32_t extent) { return static_cast<int32_t>(random() % static_cast<uint32_t>(extent)); };
    switch (n % 5) {
      case 0: c.domain = {0, 0, X, Y}; break;
      case 1: { const int32_t x = cut(X), y = cut(Y); c.domain = {x, y, X - x, Y - y}; break; }
      case 2: { const int32_t w = 1 + cut(X), h = 1 + cut(Y); c.domain = {0, 0, w, h}; break; }
      case 3: { const int32_t x = cut(X), y = cut(Y); c.domain = {x, y, 1 + cut(X - x), 1 + cut(Y - y)}; break; }
      default: { const int32_t x = cut(X), y = cut(Y); c.domain = {x, y, 1, 1}; break; }
    }
    c.fillColor = static_cast<int32_t>(random());
    c.mix = mixes[random() % std::size(mixes)];
    c.what = std::string(c.vertical ? "vertical" : "horizontal") + " case " + std::to_string(n) + ": source " +
             std::to_string(X) + "x" + std::to_string(Y) + ", radius " + std::to_string(c.radius) + ", weights " +
             std::to_string(static_cast<int>(kind)) + ", mix " + std::to_string(c.mix);
    expectSameWords(c, random);
    if (HasFatalFailure()) return;
  }
}

TEST_P(FastCpuForms, ArgumentsTheVectorsDoNotTakeStillGiveTheElementFunctionsWords) {
  std::mt19937 random(77u);
  struct Variant {
    const char* what;
    int32_t radius, extentChange, lowerBound;
    bool runs;
    bool backwards = false;
    int32_t extraOutputColumns = 0, extraOutputRows = 0;
  };
  const Variant variants[] = {
      {"window extent narrower than the source", 3, -4, 0, true},
      {"window extent wider than the source", 3, 9, 0, true},
      {"negative radius", -2, 0, 0, true},
      {"radius past the vector reach", 1500, 0, 0, true},
      {"source view with a lower bound", 2, 0, 1, true},
      {"context that reports single elements", 4, 0, 0, false},
      {"context that walks the domain rows backwards", 4, 0, 0, true, true},
      {"output wider than the source has rows", 4, 0, 0, true, false, 5},
      {"output taller than the source has columns", 4, 0, 0, true, false, 0, 3},
  };
  for (const Variant& v : variants) {
    for (const bool vertical : {false, true}) {
      PassCase c;
      c.vertical = vertical;
      c.sourceRows = 21;
      c.sourceColumns = v.radius == 1500 ? 1600 : 37;
      c.radius = v.radius;
      c.extent = c.sourceColumns + v.extentChange;
      const int32_t tapRadius = v.radius < 0 || v.radius > 2000 ? 3 : v.radius;
      c.weights = weightsOf(Weights::Small, tapRadius, random);
      c.source = imageOf(c.sourceRows, c.sourceColumns, false, random);
      c.domain = {0, 0, c.sourceRows + v.extraOutputColumns, c.sourceColumns + v.extraOutputRows};
      c.fillColor = 0x00405060;
      c.mix = 700;
      c.runs = v.runs;
      c.backwards = v.backwards;
      c.extraOutputColumns = v.extraOutputColumns;
      c.extraOutputRows = v.extraOutputRows;
      c.lowerBound = v.lowerBound;
      c.what = std::string(v.what) + (vertical ? " (vertical)" : " (horizontal)");
      expectSameWords(c, random);
      if (HasFatalFailure()) return;
    }
  }
}

// Blurs whose windows take the float division, and those just past what it
// accepts, which divide by the integer multiply: weight sums of common
// Gaussians, the largest sum it accepts before its first refusal (46551),
// that refusal (46552) and a sum far past it (the 4096-peak Gaussian of
// radius 50), at the radii whose tap loops are unrolled and two that are
// not, on a source wide enough for chunks of whole windows between the edge
// chunks.
TEST_P(FastCpuForms, WholeWindowsMatchAtTheFloatDivisionsLimits) {
  std::mt19937 random(46551u);
  const uint32_t sums[] = {3782, 18961, 46551, 46552, 249437};
  const int32_t radii[] = {1, 2, 3, 10, 20};
  const int32_t mixes[] = {800, 0, 1000};
  int n = 0;
  for (const uint32_t sum : sums) {
    for (const int32_t radius : radii) {
      for (const bool vertical : {false, true}) {
        PassCase c;
        c.vertical = vertical;
        c.sourceRows = 37;
        c.sourceColumns = 300;
        c.radius = radius;
        c.extent = c.sourceColumns;
        c.weights.assign(2 * static_cast<size_t>(radius) + 1, 0);
        uint32_t total = 0;
        for (int32_t k = -radius; k <= radius; ++k) {
          const auto w = static_cast<uint32_t>(sum / (4 * (1 + k * k)));
          c.weights[static_cast<size_t>(k + radius)] = w;
          total += w;
        }
        c.weights[static_cast<size_t>(radius)] += sum - total;
        c.source = imageOf(c.sourceRows, c.sourceColumns, n % 2 == 1, random);
        // Whole channels of 255 and of 0 reach the ends of the sums' range.
        for (size_t i = 0; i < c.source.size(); i += 7) c.source[i] |= 0x00FFFFFFu;
        for (size_t i = 3; i < c.source.size(); i += 11) c.source[i] &= 0xFF000000u;
        c.domain = {0, 0, c.sourceRows, c.sourceColumns};
        c.fillColor = static_cast<int32_t>(random());
        c.mix = mixes[n % std::size(mixes)];
        c.what = std::string(vertical ? "vertical" : "horizontal") + ", weight sum " + std::to_string(sum) +
                 ", radius " + std::to_string(radius) + ", mix " + std::to_string(c.mix);
        expectSameWords(c, random);
        if (HasFatalFailure()) return;
        ++n;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FastCpuForms, ::testing::ValuesIn(hwy::SupportedAndGeneratedTargets()),
                         [](const ::testing::TestParamInfo<int64_t>& target) {
                           return std::string(hwy::TargetName(target.param));
                         });

}  // namespace
