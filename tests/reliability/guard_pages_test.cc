// Blur calls over arrays that end at (or start after) a protected page: any
// read or write outside the arrays ends the test with a fault.
#include <gtest/gtest.h>

#include <string>

#include "jni/blur_call.h"
#include "jni/host_preparation.h"
#include "pipeline/blur_pipeline.h"
#include "runtime/runtime.h"
#include "runtime/settings.h"
#include "tests/reliability/guarded_array.h"
#include "tests/support/reference_blur.h"

namespace {

using reliability::Guard;
using reliability::GuardedArray;
using testsupport::BlurCase;

// Runs the blur with its weights, image and transposed arrays each in guarded memory, and compares
// the image with the reference blur, so that stray accesses and wrong pixels both fail. Each test
// fills a BlurCase and hands it to blurGuarded, which copies the arrays, prepares them and runs
// the pipeline. The backend and the row limit belong to the shared Runtime, so they are set before
// a run and put back in TearDown. Regions are half-open: {0, 0, H, W} is the whole image and {0,
// 0, 1, 1} its first pixel.
struct Region {
  int32_t top, left, bottom, right;
};

// Preparation works on the guarded copies too, so its accesses are checked like those of the
// pipeline. The vectors in c stay as they were, which lets the reference blur start from the same
// input. A failed ASSERT returns from this helper only, so a caller that loops must check for it.
void blurGuarded(const BlurCase& c, Guard guard, const std::string& what) {
  GuardedArray weights(c.weights, guard), pixels(c.pixels, guard), transposed(c.transposed, guard);
  const BlurCall call{c.radius, c.width, c.height, c.top, c.left, c.bottom, c.right, c.fillColor, c.mix};
  prepareImage(call, pixels.data());
  prepareWorkArray(call, transposed.data());
  ErrorRecord record;
  runBlurPipeline(record, c.radius, weights.data(), pixels.data(), transposed.data(), c.width, c.height,
                  c.top, c.left, c.bottom, c.right, c.fillColor, c.mix);
  ASSERT_EQ(record.code, 0) << what << ": " << record.message;
  ASSERT_EQ(pixels.contents(), testsupport::referenceBlur(c).pixels) << what;
}

class GuardPages : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_TRUE(brook::Runtime::getInstance()->selectBackend(GetParam())); }
  void TearDown() override {
    brook::Runtime::getInstance()->selectBackend("cpu");
    brook::Runtime::getInstance()->setMaxRowLength(brook::kDefaultMaxRowLength);
  }
};

TEST_P(GuardPages, EdgeHuggingRegionsStayInsideTheArrays) {
  // Width and height differ, so code that mixes them up shows. The image takes 37 * 23 * 4 = 3404
  // bytes.
  const int32_t W = 37, H = 23;
  const Region regions[] = {{0, 0, H, W},         {0, 0, 1, 1},         {H - 1, W - 1, H, W},
                            {0, W - 3, H, W},     {H - 2, 0, H, W},     {5, 0, 9, 1},
                            {0, 17, 1, 18},       {H - 1, 3, H, W - 3}, {11, 11, 11, 20}};
  // The "cal" backend also runs folded, in its address-translating technique.
  const uint32_t rowLimits[] = {brook::kDefaultMaxRowLength, 5};
  // Radius 100 exceeds both dimensions, so the blur reaches past the image from every pixel.
  for (const int32_t radius : {0, 1, 6, 100}) {
    for (const Region& r : regions) {
      for (const Guard guard : {Guard::AfterEnd, Guard::BeforeStart}) {
        for (const uint32_t rowLimit : rowLimits) {
          // The cpu backend runs only at the default limit, which gives it 4 * 9 * 2 = 72 runs
          // against 144 for "cal".
          if (std::string(GetParam()) == "cpu" && rowLimit != brook::kDefaultMaxRowLength) continue;
          brook::Runtime::getInstance()->setMaxRowLength(rowLimit);
          BlurCase c;
          c.width = W;
          c.height = H;
          c.radius = radius;
          c.weights = testsupport::bellWeights(radius);
          c.pixels = testsupport::keyedImage(W, H, static_cast<uint32_t>(radius) * 31 + 1);
          c.transposed = testsupport::keyedImage(H, W, 3);
          c.top = r.top;
          c.left = r.left;
          c.bottom = r.bottom;
          c.right = r.right;
          c.fillColor = 0x00A0B0C0;
          c.mix = 900;
          blurGuarded(c, guard,
                      "radius " + std::to_string(radius) + " region " + std::to_string(r.top) + "," +
                          std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
                          std::to_string(r.right) + " rows of " + std::to_string(rowLimit));
          // Without this, the loops would go on after a failed run and bury the first failure.
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST_P(GuardPages, OneByOneAndOneRowImages) {
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}}) {
    for (const Guard guard : {Guard::AfterEnd, Guard::BeforeStart}) {
      BlurCase c;
      c.width = w;
      c.height = h;
      c.radius = 3;
      c.weights = testsupport::bellWeights(3);
      c.pixels = testsupport::keyedImage(w, h, 9);
      c.transposed = testsupport::keyedImage(h, w, 10);
      c.bottom = h;
      c.right = w;
      blurGuarded(c, guard, std::to_string(w) + "x" + std::to_string(h));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, GuardPages, ::testing::Values("cpu", "cal"),
                         [](const auto& param) { return std::string(param.param); });

}  // namespace
