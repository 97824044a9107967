// Division of a window's channel sums by its weight sum as one float
// multiply, where float precision allows it for every sum the window can
// have. The vector core takes it for vectors of whole windows whose sums are
// exact and never negative (0 .. 255·d for the weight sum d); other windows
// keep the integer multiply.
#pragma once

#include <cstdint>

namespace kernels::fast {

// The quotient the vector code computes: float(n) · reciprocal, truncated,
// every step rounded as one single-precision operation.
inline int32_t floatQuotient(uint32_t n, float reciprocal) {
  return static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(n)) * reciprocal);
}

// Whether floatQuotient(n, reciprocal) == n / d for every n in 0 .. 255·d
// (d >= 1, 255·d < 2^31). Each step of floatQuotient is monotone in n, so it
// is exact over the range when it is at both ends of every quotient's run of
// dividends, k·d and k·d + d − 1: 511 products instead of 255·d.
bool floatQuotientIsExact(uint32_t d, float reciprocal);

// A reciprocal of d (2 <= d, 255·d < 2^31) that passes the check: 1/d
// rounded or one of the next few floats above it. False when none does,
// which happens from d of about 46,000 on, where single precision no longer
// separates every quotient's runs.
bool floatReciprocalFor(uint32_t d, float& reciprocal);

}  // namespace kernels::fast
