// The two passes run as the driver's stages, with the row pass held for the
// column pass (tests/support/blur_harness.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/testing/fault_hook.h"
#include "tests/support/blur_harness.h"
#include "tests/support/reference_blur.h"

namespace {

using testsupport::BlurCase;

class JointPasses : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(brook::Runtime::getInstance()->selectBackend(GetParam()));
    liveBefore_ = brook::testing::liveStreamCount();
  }
  void TearDown() override {
    brook::Runtime::getInstance()->selectBackend("cpu");
    EXPECT_EQ(brook::testing::liveStreamCount(), liveBefore_) << "every stream reference dropped";
  }

 private:
  int64_t liveBefore_ = 0;
};

// The row pass held for the column pass, which stores into the image array,
// so that on the "cpu" backend the two go together tile by tile and the row
// pass's words never reach the transposed stream: every shape must still
// give the reference's words. Bands start at the region's left edge and are
// 16 to 64 columns wide, one column for very tall images, and are cut into
// tiles some thousands of rows tall whose windows overlap; images taller
// than a band buffer takes run the passes one after the other. The stream
// storage is left full of another image's words first, so that a tile that
// read the transposed stream's old words would show.
TEST_P(JointPasses, GiveTheReferenceWordsAtEveryShape) {
  const bool onCpu = std::string(GetParam()) == "cpu";
  std::vector<int32_t> flat(3001, 1);
  const struct {
    const char* what;
    int32_t width, height, radius, top, left, bottom, right;
    bool cpuOnly;  // too slow for the "cal" backend's engines
  } shapes[] = {
      {"whole image", 700, 450, 3, 0, 0, 450, 700, false},
      {"band edges off the vector steps", 700, 450, 3, 11, 7, 440, 7 + 16 * 9 + 5, false},
      {"margins read from the work array", 700, 450, 12, 40, 100, 300, 650, false},
      {"radius larger than a band", 700, 450, 100, 20, 30, 430, 690, false},
      {"one pixel", 1, 1, 3, 0, 0, 1, 1, false},
      {"two by three", 2, 3, 5, 0, 0, 3, 2, false},
      {"one row", 17, 1, 2, 0, 0, 1, 17, false},
      {"one column", 1, 40, 2, 0, 0, 40, 1, false},
      {"radius past the vector forms' reach", 1100, 30, 1030, 2, 3, 28, 1090, false},
      {"tiles across the rows, their windows overlapping", 40, 9000, 12, 3, 2, 8990, 39, true},
      {"tall: bands one column wide", 3, 140000, 3, 5, 0, 139990, 3, true},
      {"taller than a band buffer holds", 2, 600000, 3, 0, 0, 600000, 2, true},
  };
  for (const auto& shape : shapes) {
    if (shape.cpuOnly && !onCpu) continue;
    BlurCase c;
    c.width = shape.width;
    c.height = shape.height;
    c.radius = shape.radius;
    c.weights = shape.radius > 100 ? std::vector<int32_t>(flat.begin(), flat.begin() + 2 * shape.radius + 1)
                                   : testsupport::bellWeights(shape.radius);
    c.pixels = testsupport::keyedImage(c.width, c.height, 77);
    c.transposed = testsupport::keyedImage(c.height, c.width, 78);
    c.bottom = c.height;
    c.right = c.width;
    testsupport::runJointKernels(c);  // leaves its words in the kept stream storage
    c.pixels = testsupport::keyedImage(c.width, c.height, 5);
    c.transposed = testsupport::keyedImage(c.height, c.width, 6);
    c.top = shape.top;
    c.left = shape.left;
    c.bottom = shape.bottom;
    c.right = shape.right;
    c.fillColor = static_cast<int32_t>(0x00336699);
    c.mix = 700;
    const auto run = testsupport::runJointKernels(c);
    EXPECT_FALSE(run.failed) << shape.what << ": " << run.error;
    EXPECT_EQ(run.pixels, testsupport::runKernels(c).pixels) << shape.what << ": as one pass after the other";
    if (shape.radius <= 100) {  // the reference, like the entry point, does nothing above
      EXPECT_EQ(run.pixels, testsupport::referenceBlur(c).pixels) << shape.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, JointPasses, ::testing::Values("cpu", "cal"),
                         [](const auto& param) { return std::string(param.param); });

}  // namespace
