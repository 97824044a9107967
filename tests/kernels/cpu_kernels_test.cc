// Both passes on the CPU backend against small hand-checked fixtures and
// against the independent model of the filter.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "kernels/launch.h"
#include "pipeline/stream_handle.h"
#include "runtime/runtime.h"
#include "tests/support/blur_harness.h"
#include "tests/support/reference_blur.h"

namespace {

using testsupport::BlurCase;

// Channels are not masked, so each must be within 0..255 or it runs into the next one. The shifts
// are done unsigned because an alpha of 0x80 or more reaches the sign bit.
int32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<int32_t>((a << 24) | (r << 16) | (g << 8) | b);
}

// Extents go from the fastest varying one up: {width, 1} is a single row. read gets a bare pointer
// without a count, so contents must hold as many elements as the product of the extents.
StreamHandle streamOf(std::vector<uint32_t> extents, const std::vector<int32_t>& contents) {
  StreamHandle s = StreamHandle::create(static_cast<uint32_t>(extents.size()), extents.data());
  s.read(contents.data());
  return s;
}

// Copies the elements out, because the callers return them after their local streams are gone.
std::vector<int32_t> contentsOf(const StreamHandle& s) {
  const auto* data = reinterpret_cast<const int32_t*>(s.get()->data());
  return {data, data + s.get()->elementCount()};
}

// The first pass alone over one image row (height 1), region the whole row:
// returns the transposed stream, whose element c is the result for column c.
std::vector<int32_t> horizontalPass(const std::vector<int32_t>& row, const std::vector<int32_t>& weights) {
  const auto width = static_cast<int32_t>(row.size());
  StreamHandle w = streamOf({static_cast<uint32_t>(weights.size())}, weights);
  StreamHandle image = streamOf({static_cast<uint32_t>(width), 1}, row);
  // The output is transposed: one element wide and one row per image column. The 0x5A5A5A5A
  // pattern makes an element the pass failed to write stand out.
  StreamHandle out = streamOf({1, static_cast<uint32_t>(width)}, std::vector<int32_t>(row.size(), 0x5A5A5A5A));
  // The domain is set on the kernel before the launch. Its first component counts image rows and
  // its second image columns, as in the transposed output.
  atiGaussianBlur_kernel1_domain().domainOffset(kernels::domainPair(0, 0));
  atiGaussianBlur_kernel1_domain().domainSize(kernels::domainPair(1, width));
  // The radius is half the number of weights, rounded down: 3 weights give 1 and a single weight
  // gives 0. The number must be odd for the window to have a centre.
  atiGaussianBlur_kernel1(static_cast<int32_t>(weights.size() / 2), w, image, out, width);
  // An ASSERT cannot be used in a function that returns a value, so a failed launch is recorded
  // here and the contents are still returned.
  EXPECT_EQ(out.errorCode(), 0) << out.errorText();
  return contentsOf(out);
}

// The second pass alone over one image column (width 1) whose intermediate
// values are given; region: row `row` only. Returns the image stream.
std::vector<int32_t> verticalPass(const std::vector<int32_t>& column, const std::vector<int32_t>& weights,
                                  int32_t row, int32_t fillColor, int32_t mix) {
  const auto height = static_cast<int32_t>(column.size());
  StreamHandle w = streamOf({static_cast<uint32_t>(weights.size())}, weights);
  // An image column lies along a row of the transposed stream, hence the extents {height, 1},
  // while the image itself is {1, height}.
  StreamHandle transposed = streamOf({static_cast<uint32_t>(height), 1}, column);
  StreamHandle image = streamOf({1, static_cast<uint32_t>(height)}, std::vector<int32_t>(column.size(), 0x5A5A5A5A));
  // This pass writes in image order, so the pair is column 0 and the wanted row, and the size of 1
  // by 1 limits the write to a single pixel.
  atiGaussianBlur_kernel2_domain().domainOffset(kernels::domainPair(0, row));
  atiGaussianBlur_kernel2_domain().domainSize(kernels::domainPair(1, 1));
  atiGaussianBlur_kernel2(static_cast<int32_t>(weights.size() / 2), w, transposed, image, height,
                          fillColor, mix);
  EXPECT_EQ(image.errorCode(), 0) << image.errorText();
  return contentsOf(image);
}

class CpuKernels : public ::testing::Test {
 protected:
  // The backend is shared by the whole process, so it is selected before every test. If this
  // fails, GoogleTest skips the test body.
  void SetUp() override { ASSERT_TRUE(brook::Runtime::getInstance()->selectBackend("cpu")); }
};

TEST_F(CpuKernels, HorizontalPassHandChecked) {
  struct Case {
    const char* what;
    std::vector<int32_t> pixels;
    std::vector<int32_t> weights;
    int32_t column;
    uint32_t expected;
  };
  // The divisor is the sum of the weights inside the image, and alpha comes from the centre pixel.
  // In the interior case, (30 + 0 + 90) / 4 = 30 = 0x1E. Results are packed without masking: 400
  // is 0x190, whose top bit lands in green, and -3 sets all higher bits. A zero sum gives 0 / 0 =
  // -1, hence all ones. In the last case 128 * 2^24 wraps to INT_MIN and the two remaining weights
  // add up to -1.
  const Case cases[] = {
      {"window clipped at the left edge: (2*10 + 40) / 3",
       {argb(0x10, 0, 0, 10), argb(0xFF, 0, 0, 40), argb(0xFF, 0, 0, 200)}, {1, 2, 1}, 0, 0x10000014u},
      {"window clipped at the right edge: (1*40 + 2*200) / 3",
       {argb(0xFF, 0, 0, 10), argb(0xFF, 0, 0, 40), argb(0x01, 0, 0, 200)}, {1, 2, 1}, 2, 0x01000092u},
      {"interior window, every channel",
       {argb(0xFF, 30, 60, 90), argb(0x00, 0, 0, 0), argb(0xFF, 90, 60, 30)}, {1, 2, 1}, 1, 0x001E1E1Eu},
      {"width 1 leaves the centre alone", {argb(0x7F, 1, 2, 3)}, {9, 1, 9}, 0, 0x7F010203u},
      {"radius 0 copies the pixel, alpha included",
       {argb(0x80, 1, 2, 3), argb(0xFF, 9, 9, 9)}, {5}, 0, 0x80010203u},
      {"channel sums 7 and 8 over weight 2 truncate to 3 and 4",
       {argb(0xFF, 0, 7, 8), argb(0xFF, 0, 0, 0)}, {0, 1, 1}, 0, 0xFF000304u},
      {"a negative sum truncates toward zero: -7 / 2 = -3, unmasked",
       {argb(0xFF, 0, 0, 0), argb(0x00, 0, 0, 7), argb(0xFF, 0, 0, 0)}, {3, -1, 0}, 1, 0xFFFFFFFDu},
      {"a quotient above 255 spills into the next channel: 400",
       {argb(0x00, 0, 0, 200), argb(0x00, 0, 0, 200), argb(0x00, 0, 0, 0)}, {1, 1, -1}, 1, 0x00000190u},
      {"a zero weight sum divides without trapping", {argb(0x42, 1, 2, 3)}, {0}, 0, 0xFFFFFFFFu},
      {"INT_MIN / -1 gives INT_MIN",
       {argb(0x00, 0, 0, 128), argb(0x00, 0, 0, 0)}, {0, 1 << 24, -(1 << 24) - 1}, 0, 0x80000000u},
  };
  for (const Case& c : cases) {
    const auto out = horizontalPass(c.pixels, c.weights);
    EXPECT_EQ(static_cast<uint32_t>(out[c.column]), c.expected) << c.what;
  }
}

TEST_F(CpuKernels, VerticalPassHandChecked) {
  struct Case {
    const char* what;
    std::vector<int32_t> column;  // intermediate values of one image column
    std::vector<int32_t> weights;
    int32_t row, fillColor, mix;
    uint32_t expected;
  };
  // Alpha 0, because the second pass blends only where the centre value is transparent; any other
  // alpha gives 0.
  const int32_t t20 = argb(0, 0, 0, 20);
  // Each channel is (mix * mean + (1000 - mix) * fill) / 1000, truncated, and the result gets
  // alpha 0xFF whatever alpha the fill has. For mix 333 this is 33300 / 1000 = 33 = 0x21. The
  // spill case gives -215, which is 0xFFFFFF29 and so overwrites red and green as well.
  const Case cases[] = {
      {"alpha 0x80 gives 0", {t20, argb(0x80, 0, 0, 20), t20}, {1, 1, 1}, 1, 0, 600, 0u},
      {"alpha 0x01 gives 0", {t20, argb(0x01, 0, 0, 20), t20}, {1, 1, 1}, 1, 0, 600, 0u},
      {"mix 600: (600*20 + 255*400) / 1000 = 114", {t20, t20, t20}, {1, 1, 1}, 1, argb(0, 0, 0, 255), 600, 0xFF000072u},
      {"mix 333 of mean 100 and fill 0 truncates to 33",
       {argb(0, 100, 0, 0), argb(0, 100, 0, 0)}, {1, 1, 1}, 0, 0, 333, 0xFF210000u},
      {"mix 1000 gives the mean, opaque", {t20, t20, t20}, {1, 1, 1}, 1, argb(0x00, 9, 9, 9), 1000, 0xFF000014u},
      {"mix 0 gives the fill colour, opaque", {t20, t20, t20}, {1, 1, 1}, 1, argb(0x12, 1, 2, 3), 0, 0xFF010203u},
      {"window clipped at the top: (2*10 + 40) / 3",
       {argb(0, 0, 0, 10), argb(0, 0, 0, 40), argb(0, 0, 0, 250)}, {1, 2, 1}, 0, 0, 1000, 0xFF000014u},
      {"window clipped at the bottom: (40 + 2*100) / 3",
       {argb(0, 0, 0, 250), argb(0, 0, 0, 40), argb(0, 0, 0, 100)}, {1, 2, 1}, 2, 0, 1000, 0xFF000050u},
      {"mix 2000 spills: (2000*20 - 1000*255) / 1000 = -215",
       {t20, t20, t20}, {1, 1, 1}, 1, argb(0, 0, 0, 255), 2000, 0xFFFFFF29u},
      {"a zero weight sum divides without trapping", {t20}, {0}, 0, 0, 1000, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    const auto out = verticalPass(c.column, c.weights, c.row, c.fillColor, c.mix);
    EXPECT_EQ(static_cast<uint32_t>(out[c.row]), c.expected) << c.what;
    // The domain was a single pixel, so every other row must still hold the pattern that
    // verticalPass put there.
    for (size_t r = 0; r < out.size(); ++r) {
      if (static_cast<int32_t>(r) != c.row) {
        EXPECT_EQ(out[r], 0x5A5A5A5A) << c.what << ": outside the domain";
      }
    }
  }
}

TEST_F(CpuKernels, MatchesTheModelAtAllFourEdgesAndInside) {
  struct Region {
    int32_t top, left, bottom, right;
  };
  const int32_t W = 23, H = 17;
  // The whole image, its four corners, a block inside and a single pixel, with bottom and right
  // exclusive: {12, 17, H, W} covers rows 12..16 and columns 17..22.
  const Region regions[] = {{0, 0, H, W},  {0, 0, 5, 6},   {12, 17, H, W}, {0, 15, 4, W},
                            {13, 0, H, 3}, {6, 7, 11, 12}, {8, 8, 9, 9}};
  // Radius 8 fits whole vertically only at row 8 of the 17, the row of the single pixel region.
  // Radius 30 exceeds both dimensions, so every window is clipped on both sides.
  for (const int32_t radius : {0, 1, 3, 8, 30}) {
    for (const Region& r : regions) {
      BlurCase c;
      c.width = W;
      c.height = H;
      c.radius = radius;
      c.weights = testsupport::bellWeights(radius);
      c.pixels = testsupport::keyedImage(W, H, 1000u + static_cast<uint32_t>(radius));
      c.transposed = testsupport::keyedImage(H, W, 77);
      c.top = r.top;
      c.left = r.left;
      c.bottom = r.bottom;
      c.right = r.right;
      c.fillColor = argb(0x00, 200, 100, 50);
      c.mix = 750;
      const auto expected = testsupport::referenceBlur(c);
      // Unlike the tests above, this runs both passes through the pipeline and compares the final
      // pixels with the model.
      const auto run = testsupport::runPipeline(c);
      ASSERT_EQ(run.record.code, 0) << run.record.message;
      EXPECT_EQ(run.pixels, expected.pixels)
          << "radius " << radius << " region " << r.top << "," << r.left << "," << r.bottom << ","
          << r.right;
    }
  }
}

TEST_F(CpuKernels, MatchesTheModelOnRandomSmallCases) {
  std::mt19937 random(20261222);
  for (int trial = 0; trial < 300; ++trial) {
    BlurCase c;
    c.width = 1 + static_cast<int32_t>(random() % 19);
    c.height = 1 + static_cast<int32_t>(random() % 19);
    c.radius = static_cast<int32_t>(random() % 12);
    c.weights.resize(2 * static_cast<size_t>(c.radius) + 1);
    // Weights of 1..500 keep every clipped sum positive, and with mix within 0..1000 no channel
    // leaves 0..255. The largest sum, 500 * 19 * 255, is far below 2^31, so neither spill nor
    // wrapping occurs in these trials.
    for (int32_t& w : c.weights) w = 1 + static_cast<int32_t>(random() % 500);
    c.pixels = testsupport::keyedImage(c.width, c.height, static_cast<uint32_t>(random()));
    c.transposed = testsupport::keyedImage(c.height, c.width, static_cast<uint32_t>(random()));
    c.top = static_cast<int32_t>(random() % (c.height + 1));
    // The bounds include the image edge, so a region can be empty: top equal to height leaves only
    // bottom equal to height.
    c.bottom = c.top + static_cast<int32_t>(random() % (c.height - c.top + 1));
    c.left = static_cast<int32_t>(random() % (c.width + 1));
    c.right = c.left + static_cast<int32_t>(random() % (c.width - c.left + 1));
    c.fillColor = static_cast<int32_t>(random());
    c.mix = static_cast<int32_t>(random() % 1001);
    const auto expected = testsupport::referenceBlur(c);
    const auto run = testsupport::runPipeline(c);
    ASSERT_EQ(run.record.code, 0) << run.record.message;
    // Ends the test at the first mismatch; the fixed seed makes the reported trial number enough
    // to reproduce the case.
    ASSERT_EQ(run.pixels, expected.pixels) << "trial " << trial;
  }
}

}  // namespace
