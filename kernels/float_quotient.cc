/*
 * Finds a float multiplier that can replace division by d, trying candidates upward from rounded
 * 1/d until one passes the exactness check.
 */
#include "kernels/float_quotient.h"

#include <cmath>

namespace kernels::fast {

bool floatQuotientIsExact(uint32_t d, float reciprocal) {
  // Up to d = 8421504, 255·d still fits int32, so floatQuotient's signed cast cannot go negative.
  if (d == 0 || d > 0x7FFFFFFFu / 255) return false;
  for (uint32_t k = 0; k < 255; ++k) {
    if (floatQuotient(k * d, reciprocal) != static_cast<int32_t>(k)) return false;
    if (floatQuotient(k * d + d - 1, reciprocal) != static_cast<int32_t>(k)) return false;
  }
  // Quotient 255 has a single dividend, 255·d, the top of the range.
  return floatQuotient(255 * d, reciprocal) == 255;
}

bool floatReciprocalFor(uint32_t d, float& reciprocal) {
  // Candidates above 1/d, because truncation must not take an exact multiple
  // k·d below k.
  constexpr int kCandidates = 4;
  float candidate = static_cast<float>(1.0 / static_cast<double>(d));
  for (int i = 0; i < kCandidates; ++i) {
    if (floatQuotientIsExact(d, candidate)) {
      reciprocal = candidate;
      return true;
    }
    candidate = std::nextafter(candidate, 1.0f);
  }
  // The caller's reciprocal is left unwritten here.
  return false;
}

}  // namespace kernels::fast
