// One output element as a range worker hands it to an element function.
#pragma once

#include <cstdint>

#include "runtime/cpu/indexof.h"

namespace kernels {

struct OutputElement {
  uint32_t value;     // the element's word; the element function stores its result here
  uint32_t* address;  // the element in the output stream's buffer
};

struct Position {
  int32_t x;  // column
  int32_t y;  // row
};

// Integer position of the element from the output stream's origin: the
// runtime's position truncated toward zero.
inline Position integerPosition(const OutputElement& output) {
  const brook::vec<float, 4> p = __indexof(output.address);
  return {static_cast<int32_t>(p[0]), static_cast<int32_t>(p[1])};
}

}  // namespace kernels
