// The total integer division and the clamped gather lookup of the CPU forms.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "kernels/gather_read.h"
#include "kernels/int32_arithmetic.h"

namespace {

TEST(SignedQuotient, EqualsCppDivisionWhereDefinedAndIsTotalElsewhere) {
  struct Case {
    int32_t a, b, expected;
  };
  const Case cases[] = {
      {7, 2, 3},          {-7, 2, -3},           {7, -2, -3},        {-7, -2, 3},
      {0, 5, 0},          {255, 1, 255},         {INT_MIN, 1, INT_MIN}, {INT_MAX, -1, -INT_MAX},
      {INT_MIN, 2, INT_MIN / 2},                 {INT_MIN, INT_MIN, 1},
      // Undefined in C++, trapping on x86: defined here.
      {INT_MIN, -1, INT_MIN},                    // the quotient 2^31 wraps to itself
      {0, 0, -1},         {5, 0, -1},            // unsigned 0xFFFFFFFF, sign of a xor 0
      {-5, 0, 1},                                // negated 0xFFFFFFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kernels::signedQuotient(c.a, c.b), c.expected) << c.a << " / " << c.b;
    if (c.b != 0 && !(c.a == INT_MIN && c.b == -1)) {
      EXPECT_EQ(kernels::signedQuotient(c.a, c.b), c.a / c.b);
    }
  }
}

TEST(SignedQuotient, AgreesWithCppDivisionOnASweep) {
  for (int32_t a = -300; a <= 300; a += 7) {
    for (int32_t b = -40; b <= 40; ++b) {
      if (b != 0) {
        ASSERT_EQ(kernels::signedQuotient(a, b), a / b) << a << " / " << b;
      }
    }
  }
}

TEST(GatherRead, ClampsEachCoordinateToTheNearestEdge) {
  // 3 rows of 4 columns; element value = 10 * row + column.
  const uint32_t data[] = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
  const int32_t extents[] = {3, 4}, lower[] = {0, 0}, upper[] = {3, 4};
  const brook::GatherView view{2, 4, extents, lower, upper, data};
  struct Case {
    int32_t x, y;
    uint32_t expected;
  };
  const Case cases[] = {{0, 0, 0},  {3, 2, 23},   {2, 1, 12},  {-1, 1, 10},   {4, 1, 13},
                        {1, -5, 1}, {1, 3, 21},   {-9, -9, 0}, {99, 99, 23},  {INT_MIN, INT_MAX, 20},
                        {INT_MAX, INT_MIN, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(kernels::gatherRead(view, c.x, c.y), c.expected) << c.x << ", " << c.y;
  }

  const uint32_t weights[] = {5, 6, 7};
  const int32_t e1[] = {3}, l1[] = {0}, u1[] = {3};
  const brook::GatherView line{1, 4, e1, l1, u1, weights};
  EXPECT_EQ(kernels::gatherRead(line, -1), 5u);
  EXPECT_EQ(kernels::gatherRead(line, 1), 6u);
  EXPECT_EQ(kernels::gatherRead(line, 3), 7u);
  EXPECT_EQ(kernels::gatherRead(line, INT_MAX), 7u);
}

TEST(GatherRead, LargeCoordinatesNeverLeaveTheBounds) {
  // Near 2^24 single precision no longer holds every integer; the reduced
  // coordinate must still stay within [lower, upper).
  static uint32_t data[(1 << 24) + 8];
  const int32_t extents[] = {(1 << 24) + 3}, lower[] = {0}, upper[] = {(1 << 24) + 3};
  data[(1 << 24) + 2] = 77;
  const brook::GatherView line{1, 4, extents, lower, upper, data};
  for (int32_t c = (1 << 24) - 2; c < (1 << 24) + 10; ++c) {
    const uint32_t v = kernels::gatherRead(line, c);
    EXPECT_TRUE(v == 0 || v == 77) << c;
  }
  EXPECT_EQ(kernels::gatherRead(line, (1 << 24) + 5), 77u);
}

}  // namespace
