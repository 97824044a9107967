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

// A small array before and after one preparation step.
struct PreparationCase {
  const char* what;
  BlurCall call;  // radius, width, height, top, left, bottom, right, fill, mix
  std::vector<int32_t> before, after;
};

TEST(PrepareImage, FillsTheTransparentPixelsOfTheRegionRowsWidenedByTheRadius) {
  const PreparationCase cases[] = {
      {"2 rows of 7; region row 1, columns 3..4, radius 2: columns 1..5 of row 1",
       {2, 7, 2, 1, 3, 2, 5, F, 0},
       {T, T, T, T, T, T, T, T, T, A, T, T, T, T},
       {T, T, T, T, T, T, T, T, F, A, F, F, F, F}},
      {"the widened columns clipped at both image edges",
       {9, 5, 1, 0, 1, 1, 2, F, 0},
       {T, T, T, T, T},
       {F, F, F, F, F}},
      {"radius 0: the region's columns only",
       {0, 6, 1, 0, 2, 1, 4, F, 0},
       {T, T, T, T, T, T},
       {T, T, F, F, T, T}},
      {"top == bottom: no rows", {3, 6, 1, 1, 0, 1, 6, F, 0}, {T, T, T, T, T, T}, {T, T, T, T, T, T}},
      {"top > bottom: no rows", {3, 6, 1, 1, 0, 0, 6, F, 0}, {T, T, T, T, T, T}, {T, T, T, T, T, T}},
      {"left 4 > right 3 with radius 2 still treats columns 2..4",
       {2, 7, 1, 0, 4, 1, 3, F, 0},
       {T, T, T, T, T, T, T},
       {T, T, F, F, F, T, T}},
  };
  for (const PreparationCase& c : cases) {
    std::vector<int32_t> pixels = c.before;
    prepareImage(c.call, pixels.data());
    EXPECT_EQ(pixels, c.after) << c.what;
  }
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

// Random keyed pixels: about a third transparent.
std::vector<int32_t> keyed(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<int32_t> pixels(count);
  for (int32_t& p : pixels) p = static_cast<int32_t>(random() % 3 == 0 ? random() & 0x00FFFFFFu : random() | 0x01000000u);
  return pixels;
}

// The driver's form of the preparation, on the image's way into its stream
// and in place after a failure, must leave exactly what prepareImage leaves.
TEST(CallImagePreparation, CopiesAndPreparesInPlaceExactlyAsPrepareImage) {
  const struct {
    const char* what;
    BlurCall call;  // radius, width, height, top, left, bottom, right, fill, mix
  } cases[] = {
      {"inside, margins on every side", {3, 40, 30, 4, 10, 25, 20, F, 0}},
      {"widened past both image edges", {50, 40, 30, 0, 1, 30, 39, F, 0}},
      {"radius 0", {0, 40, 30, 5, 5, 6, 6, F, 0}},
      {"one column at the right edge", {2, 40, 30, 3, 39, 20, 40, F, 0}},
      {"empty rows: nothing", {3, 40, 30, 7, 0, 7, 40, F, 0}},
      {"inverted rows: nothing", {3, 40, 30, 9, 0, 2, 40, F, 0}},
      {"inverted columns still widened", {2, 40, 30, 0, 20, 30, 19, F, 0}},
      {"the whole image, large enough for the pool", {10, 700, 400, 0, 0, 400, 700, F, 0}},
  };
  for (const auto& c : cases) {
    const size_t count = static_cast<size_t>(c.call.width) * c.call.height;
    const std::vector<int32_t> original = keyed(count, 11);
    std::vector<int32_t> expected = original;
    prepareImage(c.call, expected.data());
    const CallImagePreparation preparation(c.call);

    // Blocks that start and end anywhere in a row, as the stream hands them.
    std::mt19937 random(3);
    std::vector<int32_t> copied(count, 0);
    for (size_t first = 0; first < count;) {
      const size_t n = std::min<size_t>(count - first, 1 + random() % (2 * c.call.width + 5));
      preparation.copy(reinterpret_cast<uint32_t*>(copied.data()) + first,
                       reinterpret_cast<const uint32_t*>(original.data()) + first, first, n);
      first += n;
    }
    EXPECT_EQ(copied, expected) << c.what;

    std::vector<int32_t> inPlace = original;
    preparation.prepareInPlace(inPlace.data());
    EXPECT_EQ(inPlace, expected) << c.what;

    // Every pixel outside the changed elements stays, even a transparent one.
    const std::vector<int32_t> transparent(count, T);
    std::vector<int32_t> all = transparent;
    prepareImage(c.call, all.data());
    const Rectangle changed = preparation.changedElements();
    for (size_t i = 0; i < count; ++i) {
      const auto row = static_cast<int64_t>(i / c.call.width), column = static_cast<int64_t>(i % c.call.width);
      const bool inside = changed.top <= row && row < changed.bottom && changed.left <= column && column < changed.right;
      ASSERT_EQ(all[i] == F, inside) << c.what << ", pixel " << i;
    }
  }
}

TEST(PrepareWorkArray, FillsTheMarginRowsAboveAndBelowOverTheRegionColumns) {
  // The work array is the transposed image: element column * height + row.
  const std::vector<int32_t> zeros8(8, 0);
  std::vector<int32_t> rows1And4OfColumn1(18, 0);
  rows1And4OfColumn1[1 * 6 + 1] = F;
  rows1And4OfColumn1[1 * 6 + 4] = F;
  const PreparationCase cases[] = {
      {"image 3 wide, 6 high; region rows 2..3, column 1, radius 1: rows 1 and 4 of column 1",
       {1, 3, 6, 2, 1, 4, 2, F, 0},
       std::vector<int32_t>(18, 0),
       rows1And4OfColumn1},
      {"image 2 wide, 4 high, radius 10: margins clipped to rows 0 and 3 of both columns",
       {10, 2, 4, 1, 0, 3, 2, F, 0},
       zeros8,
       {F, 0, 0, F, F, 0, 0, F}},
      {"left == right: no columns", {10, 2, 4, 1, 1, 3, 1, F, 0}, zeros8, zeros8},
      {"top > bottom: rows max(top - r, 0) .. top above and bottom .. bottom + r below, here row 1 of column 0",
       {1, 2, 4, 2, 0, 1, 1, F, 0},
       zeros8,
       {0, F, 0, 0, 0, 0, 0, 0}},
  };
  for (const PreparationCase& c : cases) {
    std::vector<int32_t> work = c.before;
    prepareWorkArray(c.call, work.data());
    EXPECT_EQ(work, c.after) << c.what;
  }
}

}  // namespace
