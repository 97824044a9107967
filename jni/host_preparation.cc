#include "jni/host_preparation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "kernels/int32_arithmetic.h"
#include "runtime/worker_pool.h"

namespace {

// Images of at least this many pixels are prepared on the worker pool.
constexpr int64_t kParallelPixels = int64_t{1} << 17;

// A select, not a branch: keyed images mix transparent and opaque pixels
// unpredictably, and the select vectorises (the arguments are values, so
// nothing the loop stores can change them). Unchanged pixels are stored as
// they were; `to` may be `from`.
void fillTransparent(uint32_t* to, const uint32_t* from, int64_t count, uint32_t fill) {
  for (int64_t c = 0; c < count; ++c) {
    const uint32_t p = from[c];
    to[c] = (p & 0xFF000000u) == 0 ? fill : p;
  }
}

// Columns [max(left - radius, 0), min(right + radius, width)) of the region's rows.
struct PreparedColumns {
  int32_t first, end;
};

PreparedColumns preparedColumns(const BlurCall& call) {
  int32_t cLo = kernels::wrapSub(call.left, call.radius);
  if (cLo < 0) cLo = 0;
  int32_t cHi = kernels::wrapAdd(call.right, call.radius);
  if (call.width < cHi) cHi = call.width;
  return {cLo, cHi};
}

}  // namespace

void prepareImage(const BlurCall& call, int32_t* pixels) {
  const auto [cLo, cHi] = preparedColumns(call);
  if (cLo >= cHi || call.top >= call.bottom) return;
  const auto fill = static_cast<uint32_t>(call.fillColor);
  auto prepareRows = [&](int32_t firstRow, int32_t endRow) {
    for (int32_t r = firstRow; r < endRow; ++r) {
      auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(r) * call.width);
      fillTransparent(row + cLo, row + cLo, cHi - cLo, fill);
    }
  };
  // A large image is more than one core's memory bandwidth can go through
  // quickly: its rows are shared out over the worker pool. Small ones stay
  // on the caller, where waking the pool would cost more than the work.
  const int32_t rowPixels = cHi - cLo;
  const int64_t pixelCount = int64_t{call.bottom - call.top} * rowPixels;
  if (pixelCount < kParallelPixels) {
    prepareRows(call.top, call.bottom);
    return;
  }
  const int32_t grainRows = std::max<int32_t>(1, kParallelPixels / 2 / rowPixels);
  brook::parallelRanges(call.top, call.bottom, grainRows, prepareRows);
}

void prepareWorkArray(const BlurCall& call, int32_t* transposed) {
  if (call.left >= call.right) return;
  int32_t rLo = kernels::wrapSub(call.top, call.radius);
  if (rLo < 0) rLo = 0;
  int32_t rHi = kernels::wrapAdd(call.bottom, call.radius);
  if (call.height < rHi) rHi = call.height;
  // Column by column: a work-array row is an image column, so the margin
  // rows of one column lie side by side, while one margin row across all
  // columns would touch a cache line per column.
  for (int32_t c = call.left; c < call.right; ++c) {
    int32_t* column = transposed + static_cast<size_t>(c) * call.height;
    if (rLo < call.top) std::fill(column + rLo, column + call.top, call.fillColor);
    if (call.bottom < rHi) std::fill(column + call.bottom, column + rHi, call.fillColor);
  }
}

CallImagePreparation::CallImagePreparation(const BlurCall& call) : call_(call), band_{0, 0, 0, 0} {
  const auto [cLo, cHi] = preparedColumns(call);
  // Rows outside the image have no pixels to prepare.
  const int32_t top = std::max(call.top, 0);
  const int32_t bottom = std::min(call.bottom, std::max(call.height, 0));
  if (cLo < cHi && top < bottom) band_ = {top, cLo, bottom, cHi};
}

void CallImagePreparation::copy(uint32_t* to, const uint32_t* from, size_t first, size_t count) const {
  const auto fill = static_cast<uint32_t>(call_.fillColor);
  const Rectangle& band = band_;
  forEachRowPiece(first, count, static_cast<size_t>(call_.width), [&](int64_t row, int64_t a, int64_t b, size_t offset) {
    uint32_t* pieceTo = to + offset;
    const uint32_t* pieceFrom = from + offset;
    if (row < band.top || row >= band.bottom) {
      std::memcpy(pieceTo, pieceFrom, static_cast<size_t>(b - a) * sizeof(uint32_t));
      return;
    }
    // Columns [a, b) in three parts: before the band, in it, after it.
    const int64_t bandFirst = std::clamp(band.left, a, b), bandEnd = std::clamp(band.right, a, b);
    std::memcpy(pieceTo, pieceFrom, static_cast<size_t>(bandFirst - a) * sizeof(uint32_t));
    fillTransparent(pieceTo + (bandFirst - a), pieceFrom + (bandFirst - a), bandEnd - bandFirst, fill);
    std::memcpy(pieceTo + (bandEnd - a), pieceFrom + (bandEnd - a), static_cast<size_t>(b - bandEnd) * sizeof(uint32_t));
  });
}

void CallImagePreparation::prepareInPlace(int32_t* pixels) const noexcept {
  if (band_.empty()) return;
  const auto fill = static_cast<uint32_t>(call_.fillColor);
  for (int64_t r = band_.top; r < band_.bottom; ++r) {
    auto* row = reinterpret_cast<uint32_t*>(pixels) + static_cast<size_t>(r) * static_cast<size_t>(call_.width);
    fillTransparent(row + band_.left, row + band_.left, band_.right - band_.left, fill);
  }
}
