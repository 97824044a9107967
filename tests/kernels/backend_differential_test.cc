// The same blur on both backends, in both techniques of the "cal" backend,
// must give the same word for every pixel and every transposed element.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/settings.h"
#include "tests/support/blur_harness.h"
#include "tests/support/engine_usage_checks.h"
#include "tests/support/reference_blur.h"

namespace {

using testsupport::BlurCase;

// Runs `c` on the CPU backend and on the "cal" backend with the given row
// limit, and compares everything the kernels produced.
void expectBackendsAgree(const BlurCase& c, uint32_t maxRowLength, const std::string& what) {
  // The backend and row limit belong to the one shared Runtime, so they outlast this call and
  // would reach later tests. The CPU run comes first, then the limit is set for the "cal" run
  // alone.
  brook::Runtime& runtime = *brook::Runtime::getInstance();
  ASSERT_TRUE(runtime.selectBackend("cpu"));
  const auto cpu = testsupport::runKernels(c);
  ASSERT_TRUE(runtime.selectBackend("cal"));
  runtime.setMaxRowLength(maxRowLength);
  const auto cal = testsupport::runKernels(c);
  // The limit and the CPU backend are put back before the results are checked, because an ASSERT
  // below returns at once and would otherwise leave both changed.
  runtime.setMaxRowLength(brook::kDefaultMaxRowLength);
  ASSERT_TRUE(runtime.selectBackend("cpu"));
  ASSERT_FALSE(cpu.failed) << what << ": " << cpu.error;
  ASSERT_FALSE(cal.failed) << what << ": " << cal.error;
  // The output of the first pass is compared before the final pixels, so a difference that starts
  // there is reported there and not as a wrong pixel.
  ASSERT_EQ(cpu.transposedStream, cal.transposedStream) << what << ", max row " << maxRowLength;
  ASSERT_EQ(cpu.pixels, cal.pixels) << what << ", max row " << maxRowLength;
}

// Row limits: the default (technique 0 for these sizes) and small ones that
// fold the weights, the output or both, with rows unlike any stream width.
const uint32_t kRowLimits[] = {brook::kDefaultMaxRowLength, 7, 3, 1};

// Builds a valid case whose region reaches the bottom and right edges; top and left keep the
// defaults of BlurCase. The transposed array has swapped dimensions and its own seed, so it does
// not start as a copy of the image. A mix of 650 weighs the mean by 650 and the fill by 350, out
// of 1000.
BlurCase baseCase(int32_t width, int32_t height, int32_t radius, uint32_t seed) {
  BlurCase c;
  c.width = width;
  c.height = height;
  c.radius = radius;
  c.weights = testsupport::bellWeights(radius);
  c.pixels = testsupport::keyedImage(width, height, seed);
  c.transposed = testsupport::keyedImage(height, width, seed + 1);
  c.bottom = height;
  c.right = width;
  c.fillColor = static_cast<int32_t>(0x00C08040);
  c.mix = 650;
  return c;
}

TEST(BackendDifferential, TableOfEdgeCases) {
  struct Case {
    std::string what;
    BlurCase blur;
  };
  std::vector<Case> cases;
  cases.push_back({"whole image", baseCase(12, 9, 3, 1)});
  {
    BlurCase c = baseCase(12, 9, 2, 2);
    // Bounds are half open: rows 0..2 and columns 8..11 of the 12 by 9 image. push_back stores a
    // copy, so c can be changed again for the next case.
    c.top = 0, c.left = 8, c.bottom = 3, c.right = 12;
    cases.push_back({"region at the top right corner", c});
    c.top = 6, c.left = 0, c.bottom = 9, c.right = 3;
    cases.push_back({"region at the bottom left corner", c});
    c.top = 4, c.left = 5, c.bottom = 5, c.right = 6;
    cases.push_back({"one pixel inside", c});
    c.top = c.bottom = 4;
    cases.push_back({"empty region", c});
  }
  cases.push_back({"radius 0", baseCase(6, 5, 0, 3)});
  cases.push_back({"radius 100 on a small image", baseCase(9, 7, 100, 4)});
  // A window of 201 weights fits whole only around columns 100..129 of the 230; every other column
  // clips it on one side. In the 9 wide image above, every window is clipped on both sides.
  cases.push_back({"radius 100 on a wide image", baseCase(230, 3, 100, 5)});
  cases.push_back({"width 1", baseCase(1, 11, 4, 6)});
  cases.push_back({"height 1", baseCase(13, 1, 4, 7)});
  cases.push_back({"width and height 1", baseCase(1, 1, 5, 8)});
  {
    BlurCase c = baseCase(10, 8, 2, 9);
    // Alpha 0x80 sets the sign bit, which makes each pixel a negative int32_t. A backend that
    // extracted alpha with a signed shift would not get 128.
    for (int32_t& p : c.pixels) p = static_cast<int32_t>(0x80000000u | (static_cast<uint32_t>(p) & 0x00FFFFFF));
    cases.push_back({"every alpha 0x80", c});
    for (int32_t& p : c.pixels) p &= 0x00FFFFFF;
    c.fillColor = 0x00112233;
    cases.push_back({"everything transparent, transparent fill", c});
  }
  // The fill is weighted by 1000 - mix, so -500 gives 1500 and 2500 gives -1500. For INT_MIN that
  // difference no longer fits 32 bits, and both backends have to wrap alike.
  for (const int32_t mix : {0, 1000, -500, 2500, INT_MIN, INT_MAX}) {
    BlurCase c = baseCase(9, 9, 2, 10);
    c.mix = mix;
    cases.push_back({"mix " + std::to_string(mix), c});
  }
  {
    BlurCase c = baseCase(11, 10, 3, 11);
    // These weights add up to 3 while the positive ones alone reach 21, so a channel can come out
    // as high as 21 * 255 / 3 = 1785 and spill into its neighbours.
    c.weights = {5, -9, 2, 7, 2, -9, 5};
    cases.push_back({"negative weights with spill", c});
    // The full window sums to 0, but a clipped one need not: at column 2 the first weight falls
    // away and the rest add up to -1.
    c.weights = {1, -1, 0, 0, 0, -1, 1};
    cases.push_back({"zero weight sums", c});
    c.weights = {0, 0, 0, 0, 0, 0, 0};
    cases.push_back({"all weights zero", c});
    c.weights = {1 << 24, -(1 << 24) - 1, 1 << 24, 1 << 30, INT_MIN, INT_MAX, -1};
    cases.push_back({"INT_MIN sums and wrapping products", c});
    c.fillColor = static_cast<int32_t>(0xFF000000u);
    cases.push_back({"opaque fill", c});
  }
  for (const Case& c : cases) {
    // A failed ASSERT leaves only the helper, so the loop goes on and reports every failing case
    // and limit.
    for (const uint32_t limit : kRowLimits) expectBackendsAgree(c.blur, limit, c.what);
  }
}

TEST(BackendDifferential, RandomSmallCasesWithAFixedSeed) {
  std::mt19937 random(4242);
  // Gives 0..n-1, so n must not be 0. Each draw moves the generator on; adding or reordering one
  // changes all later trials.
  auto below = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
  for (int trial = 0; trial < 2500; ++trial) {
    BlurCase c;
    c.width = 1 + below(17);
    c.height = 1 + below(17);
    c.radius = below(9);
    c.weights.resize(2 * static_cast<size_t>(c.radius) + 1);
    // Drawn once per trial, so all weights of a case are of the same kind.
    const int kind = below(4);
    for (int32_t& w : c.weights) {
      // Positive, mixed-sign small, anything, or mostly zero.
      w = kind == 0 ? 1 + below(300)
          : kind == 1 ? below(21) - 10
          : kind == 2 ? static_cast<int32_t>(random())
                      : (below(4) == 0 ? below(5) - 2 : 0);
    }
    c.pixels = testsupport::keyedImage(c.width, c.height, static_cast<uint32_t>(random()));
    c.transposed = testsupport::keyedImage(c.height, c.width, static_cast<uint32_t>(random()));
    c.top = below(static_cast<uint32_t>(c.height + 1));
    // The + 1 lets bottom reach the image height and keeps the divisor above 0. With height 5 and
    // top 3 it yields 3..5, where 3 is an empty region.
    c.bottom = c.top + below(static_cast<uint32_t>(c.height - c.top + 1));
    c.left = below(static_cast<uint32_t>(c.width + 1));
    c.right = c.left + below(static_cast<uint32_t>(c.width - c.left + 1));
    c.fillColor = static_cast<int32_t>(random());
    c.mix = below(5) == 0 ? static_cast<int32_t>(random()) : below(1001);
    const uint32_t limit = trial % 2 == 0 ? brook::kDefaultMaxRowLength : 1 + static_cast<uint32_t>(below(6));
    expectBackendsAgree(c, limit, "trial " + std::to_string(trial));
    // The ASSERTs in the helper end only the helper, so the loop has to stop itself after the
    // first failing trial.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Both techniques of both kernels ran where the settings send them (on the
// OpenCL device: the device really built them, in the form chosen), and
// nothing fell back.
TEST(BackendDifferential, EveryPassRanOnTheEngineTheSettingsChose) {
  const BlurCase c = baseCase(12, 9, 3, 12);
  // Runs its own case so that the counts below do not depend on other tests having run. Limit 5 is
  // shorter than the 12 pixel rows and brings in technique 1.
  for (const uint32_t limit : {brook::kDefaultMaxRowLength, 5u}) expectBackendsAgree(c, limit, "one case");
  const brook::RanOn chosen = testsupport::engineTheSettingsChose();
  std::vector<std::string> passes;
  for (const brook::PassUsageCounts& counts : brook::engineUsage()) {
    passes.push_back(counts.pass);
    uint64_t runs = 0;
    for (const uint64_t n : counts.runs) runs += n;
    EXPECT_GE(counts.runsOn(chosen), 1u) << testsupport::usageText(counts);
    // runs adds up all engines, so equality means that no other engine ever ran this pass.
    EXPECT_EQ(counts.runsOn(chosen), runs) << testsupport::usageText(counts);
    for (const uint64_t n : counts.fallbacks) EXPECT_EQ(n, 0u) << testsupport::usageText(counts);
  }
  // Sorting removes any dependence on the order of the counters. The exact list then also fails if
  // a technique never ran. These names lack the trailing blank that Pass::name() carries.
  std::sort(passes.begin(), passes.end());
  EXPECT_EQ(passes, (std::vector<std::string>{"__atiGaussianBlur_kernel1_cal_desc_tech0_pass0",
                                              "__atiGaussianBlur_kernel1_cal_desc_tech1_pass0",
                                              "__atiGaussianBlur_kernel2_cal_desc_tech0_pass0",
                                              "__atiGaussianBlur_kernel2_cal_desc_tech1_pass0"}));
}

}  // namespace
