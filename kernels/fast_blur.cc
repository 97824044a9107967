#include "kernels/fast_blur.h"

#include <algorithm>
#include <limits>

#include "kernels/gather_read.h"

namespace kernels::fast {
namespace {

// Coordinates up to this size pass through single precision unchanged, so
// that gather reads and output positions are exact integers.
constexpr int32_t kExactCoordinates = 1 << 24;

// A 2-D gather view of 32-bit words, small enough that every coordinate is
// exact, over a whole buffer or over a buffer that holds some of the
// stream's rows: coordinate y then reads buffer row y + lowerBounds[0] (a
// lower bound of 0 or below), and rows the buffer does not hold are none of
// the source's. Gather coordinates still count from the stream's origin.
bool isPlainImage(const brook::GatherView& view) {
  if (view.rank != 2 || view.elementSize != 4 || view.data == nullptr) return false;
  const int32_t rows = view.dimExtents[0], columns = view.dimExtents[1];
  if (columns < 1 || columns > kExactCoordinates || view.lowerBounds[1] != 0 || view.upperBounds[1] != columns) {
    return false;
  }
  const int64_t firstRow = -int64_t{view.lowerBounds[0]};
  const int64_t streamRows = int64_t{view.upperBounds[0]} - view.lowerBounds[0];
  return rows >= 1 && firstRow >= 0 && firstRow + rows <= streamRows && streamRows <= kExactCoordinates;
}

}  // namespace

bool preparePass(FastPass& pass, PassKind kind, int32_t radius, const brook::GatherView& weights,
                 const brook::GatherView& source, int32_t extent) {
  PassSetup& setup = pass.setup;
  Taps& taps = pass.taps;
  if (!isPlainImage(source) || extent != source.dimExtents[1]) return false;
  // Window ends must not wrap: centre + radius stays within int32.
  if (radius < 0 || radius > std::numeric_limits<int32_t>::max() - extent) return false;
  const int32_t reach = std::min(radius, extent - 1);
  if (reach > kMaxReach) return false;

  const int32_t tapCount = 2 * reach + 1;
  bool highWeights = false;
  bool nonNegative = true;
  uint32_t sum = 0;
  int64_t exactSum = 0;
  taps.prefix[0] = 0;
  for (int32_t t = 0; t <= tapCount; ++t) {
    // Tap t is offset t − reach; the one past the end pads the last pair.
    const uint32_t w = t < tapCount ? gatherRead(weights, radius + (t - reach)) : 0u;
    if (t < tapCount) {
      taps.prefix[t + 1] = sum += w;
      nonNegative = nonNegative && static_cast<int32_t>(w) >= 0;
      exactSum += static_cast<int32_t>(w);
    }
    const auto low = static_cast<uint16_t>(w);
    const auto high = static_cast<uint16_t>((w - static_cast<uint32_t>(static_cast<int16_t>(low))) >> 16);
    highWeights = highWeights || high != 0;
    const int shift = (t & 1) * 16;
    uint32_t& pairLow = taps.pairsLow[t / 2];
    uint32_t& pairHigh = taps.pairsHigh[t / 2];
    if (shift == 0) pairLow = pairHigh = 0;
    pairLow |= uint32_t{low} << shift;
    pairHigh |= uint32_t{high} << shift;
  }
  setup.kind = kind;
  setup.source = static_cast<const uint32_t*>(source.data);
  setup.rows = source.dimExtents[0];
  pass.firstSourceRow = -source.lowerBounds[0];
  setup.columns = source.dimExtents[1];
  setup.radius = radius;
  setup.reach = reach;
  setup.pairsLow = taps.pairsLow;
  setup.pairsHigh = highWeights ? taps.pairsHigh : nullptr;
  setup.prefix = taps.prefix;
  setup.nonNegativeSums = nonNegative && 255 * exactSum <= std::numeric_limits<int32_t>::max();
  return true;
}

}  // namespace kernels::fast
