// The preparation of the image and the work array before the passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "jni/host_preparation.h"

namespace {

constexpr int32_t F = 0x11223344;          // the fill colour
constexpr int32_t T = 0x00FFFFFF;          // transparent (alpha 0)
constexpr int32_t A = 0x01000000;          // alpha 1: not transparent

TEST(PrepareImage, FillsTransparentPixelsOfTheRowsWidenedByTheRadius) {
  // 2 rows of 7; region row 1, columns 3..4, radius 2: columns 1..5 of row 1.
  std::vector<int32_t> pixels = {T, T, T, T, T, T, T,  //
                                 T, T, A, T, T, T, T};
  prepareImage({2, 7, 2, 1, 3, 2, 5, F, 0}, pixels.data());
  EXPECT_EQ(pixels, (std::vector<int32_t>{T, T, T, T, T, T, T,  //
                                          T, F, A, F, F, F, F}));
}

TEST(PrepareImage, ClipsColumnsAtBothImageEdges) {
  std::vector<int32_t> pixels(5, T);
  prepareImage({9, 5, 1, 0, 1, 1, 2, F, 0}, pixels.data());
  EXPECT_EQ(pixels, std::vector<int32_t>(5, F));
}

TEST(PrepareImage, RadiusZeroAndEmptyRegions) {
  std::vector<int32_t> pixels(6, T);
  prepareImage({0, 6, 1, 0, 2, 1, 4, F, 0}, pixels.data());
  EXPECT_EQ(pixels, (std::vector<int32_t>{T, T, F, F, T, T}));

  std::vector<int32_t> untouched(6, T);
  prepareImage({3, 6, 1, 1, 0, 1, 6, F, 0}, untouched.data());  // top == bottom
  prepareImage({3, 6, 1, 1, 0, 0, 6, F, 0}, untouched.data());  // top > bottom
  EXPECT_EQ(untouched, std::vector<int32_t>(6, T));
}

TEST(PrepareImage, InvertedColumnsStillTreatTheWidenedSpan) {
  // left 4 > right 3 with radius 2: columns 2 .. 4 (cLo = 2, cHi = 5).
  std::vector<int32_t> pixels(7, T);
  prepareImage({2, 7, 1, 0, 4, 1, 3, F, 0}, pixels.data());
  EXPECT_EQ(pixels, (std::vector<int32_t>{T, T, F, F, F, T, T}));
}

TEST(PrepareImage, LargeImagesSharedOverThreadsTreatEveryRowOnce) {
  // Large enough to be split over the worker pool; the region leaves rows
  // and columns untouched on every side.
  const int32_t width = 700, height = 400, top = 3, bottom = 397, left = 30, right = 650, radius = 20;
  std::mt19937 random(7);
  std::vector<int32_t> pixels(static_cast<size_t>(width) * height);
  for (int32_t& p : pixels) p = static_cast<int32_t>(random() % 3 == 0 ? random() & 0x00FFFFFFu : random() | 0x01000000u);
  std::vector<int32_t> expected = pixels;
  for (int32_t r = top; r < bottom; ++r) {
    for (int32_t c = left - radius; c < std::min(width, right + radius); ++c) {
      int32_t& p = expected[static_cast<size_t>(r) * width + c];
      if ((static_cast<uint32_t>(p) >> 24) == 0) p = F;
    }
  }
  prepareImage({radius, width, height, top, left, bottom, right, F, 0}, pixels.data());
  EXPECT_EQ(pixels, expected);
}

TEST(PrepareWorkArray, FillsMarginRowsAboveAndBelowOverTheRegionColumns) {
  // Image 3 wide, 6 high; region rows 2..3, columns 1..1, radius 1:
  // rows 1 and 4 of column 1, i.e. work-array elements 1*6 + 1 and 1*6 + 4.
  std::vector<int32_t> work(18, 0);
  prepareWorkArray({1, 3, 6, 2, 1, 4, 2, F, 0}, work.data());
  std::vector<int32_t> expected(18, 0);
  expected[7] = F;
  expected[10] = F;
  EXPECT_EQ(work, expected);
}

TEST(PrepareWorkArray, ClipsRowsToTheImageAndSkipsEmptyColumnSpans) {
  std::vector<int32_t> work(8, 0);  // image 2 wide, 4 high
  prepareWorkArray({10, 2, 4, 1, 0, 3, 2, F, 0}, work.data());
  // Rows 0 and 3 of both columns.
  EXPECT_EQ(work, (std::vector<int32_t>{F, 0, 0, F, F, 0, 0, F}));

  std::vector<int32_t> none(8, 0);
  prepareWorkArray({10, 2, 4, 1, 1, 3, 1, F, 0}, none.data());  // left == right
  EXPECT_EQ(none, std::vector<int32_t>(8, 0));

  // top >= bottom with columns: rows max(top - r, 0) .. top and bottom .. bottom + r.
  std::vector<int32_t> inverted(8, 0);
  prepareWorkArray({1, 2, 4, 2, 0, 1, 1, F, 0}, inverted.data());
  // Rows [1, 2) above and [1, 2) below: row 1 of column 0.
  EXPECT_EQ(inverted, (std::vector<int32_t>{0, F, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
