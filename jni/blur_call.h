// The scalar arguments of one blur call, as Java passed them.
#pragma once

#include <cstdint>

struct BlurCall {
  int32_t radius;
  int32_t width, height;
  int32_t top, left, bottom, right;  // region: rows [top, bottom), columns [left, right)
  int32_t fillColor;
  int32_t mix;
};

// Length of a Java array, or -1 for a null array.
struct ArrayLengths {
  int64_t weights, pixels, transposed;
};
