#include "jni/host_preparation.h"

#include <cstddef>

#include "kernels/int32_arithmetic.h"

namespace {

void fillRow(const BlurCall& call, int32_t* transposed, int32_t row) {
  for (int32_t c = call.left; c < call.right; ++c) {
    transposed[static_cast<size_t>(c) * call.height + row] = call.fillColor;
  }
}

}  // namespace

void prepareImage(const BlurCall& call, int32_t* pixels) {
  int32_t cLo = kernels::wrapSub(call.left, call.radius);
  if (cLo < 0) cLo = 0;
  int32_t cHi = kernels::wrapAdd(call.right, call.radius);
  if (call.width < cHi) cHi = call.width;
  if (cLo >= cHi) return;
  const auto fill = static_cast<uint32_t>(call.fillColor);
  for (int32_t r = call.top; r < call.bottom; ++r) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(r) * call.width);
    // A select, not a branch: keyed images mix transparent and opaque pixels
    // unpredictably, and the select vectorises. Unchanged pixels are stored
    // back as they were.
    for (int32_t c = cLo; c < cHi; ++c) {
      const uint32_t p = row[c];
      row[c] = (p & 0xFF000000u) == 0 ? fill : p;
    }
  }
}

void prepareWorkArray(const BlurCall& call, int32_t* transposed) {
  if (call.left >= call.right) return;
  int32_t rLo = kernels::wrapSub(call.top, call.radius);
  if (rLo < 0) rLo = 0;
  for (int32_t r = rLo; r < call.top; ++r) fillRow(call, transposed, r);
  int32_t rHi = kernels::wrapAdd(call.bottom, call.radius);
  if (call.height < rHi) rHi = call.height;
  for (int32_t r = call.bottom; r < rHi; ++r) fillRow(call, transposed, r);
}
