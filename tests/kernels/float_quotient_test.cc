// The float division of window sums against integer division, over every
// dividend a window can have, for the divisors where it is accepted: the
// smallest, the weight sums of common blurs, and those around the largest
// it accepts.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kernels/float_quotient.h"

namespace {

using kernels::fast::floatQuotient;
using kernels::fast::floatReciprocalFor;

// Every dividend 0 .. 255·d.
void expectExactForEveryDividend(uint32_t d, float reciprocal) {
  for (uint32_t n = 0; n <= 255 * d; ++n) {
    ASSERT_EQ(floatQuotient(n, reciprocal), static_cast<int32_t>(n / d)) << "d " << d << ", n " << n;
  }
}

// The largest divisor below `limit` that is accepted, found by the check.
uint32_t largestAcceptedBelow(uint32_t limit) {
  float reciprocal = 0;
  for (uint32_t d = limit - 1; d >= 2; --d) {
    if (floatReciprocalFor(d, reciprocal)) return d;
  }
  return 0;
}

TEST(FloatQuotient, AcceptedReciprocalsAreExactForEveryDividend) {
  // The last divisor before the first refusal, and the largest accepted,
  // are where single precision is tightest.
  std::vector<uint32_t> divisors = {2, 3, 7, 255, 256, 1000, 3782, 4097, 18961, 32767, 32768, 46551};
  uint32_t firstRefused = 0;
  float reciprocal = 0;
  for (uint32_t d = 2; firstRefused == 0 && d < 0x7FFFFFFFu / 255; ++d) {
    if (!floatReciprocalFor(d, reciprocal)) firstRefused = d;
  }
  ASSERT_GT(firstRefused, 40000u) << "common weight sums would lose the float division";
  divisors.push_back(firstRefused - 1);
  // None is accepted from about 70,000 on.
  divisors.push_back(largestAcceptedBelow(120000));
  for (const uint32_t d : divisors) {
    SCOPED_TRACE(d);
    ASSERT_TRUE(floatReciprocalFor(d, reciprocal));
    expectExactForEveryDividend(d, reciprocal);
    if (HasFatalFailure()) return;
  }
}

TEST(FloatQuotient, RefusedReciprocalsAreInexactSomewhere) {
  // The check does not refuse a reciprocal that would have been exact: 1/d
  // rounded is inexact for d = 41 (an exact multiple truncates one low), and
  // no float at all separates the quotients of d = 2^20.
  const uint32_t d = 41;
  const auto rounded = static_cast<float>(1.0 / d);
  EXPECT_FALSE(kernels::fast::floatQuotientIsExact(d, rounded));
  bool inexact = false;
  for (uint32_t n = 0; n <= 255 * d && !inexact; ++n) inexact = floatQuotient(n, rounded) != static_cast<int32_t>(n / d);
  EXPECT_TRUE(inexact);
  float reciprocal = 0;
  EXPECT_FALSE(floatReciprocalFor(1u << 20, reciprocal));
  EXPECT_FALSE(floatReciprocalFor(0x7FFFFFFFu / 255 + 1, reciprocal)) << "sums past 2^31 are not in its range";
}

}  // namespace
