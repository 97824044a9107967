#include "kernels/fast_blur.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "kernels/fast_blur_simd.h"
#include "kernels/gather_read.h"
#include "kernels/horizontal_pass.h"
#include "kernels/int32_arithmetic.h"
#include "kernels/output_element.h"
#include "kernels/range_worker.h"
#include "kernels/vertical_pass.h"

namespace kernels::fast {
namespace {

// Coordinates up to this size pass through single precision unchanged, so
// that gather reads and output positions are exact integers.
constexpr int32_t kExactCoordinates = 1 << 24;

// A 2-D gather view over a whole buffer of 32-bit words, small enough that
// every coordinate is exact.
bool isPlainImage(const brook::GatherView& view) {
  if (view.rank != 2 || view.elementSize != 4 || view.data == nullptr) return false;
  for (uint32_t d = 0; d < 2; ++d) {
    const int32_t extent = view.dimExtents[d];
    if (extent < 1 || extent > kExactCoordinates) return false;
    if (view.lowerBounds[d] != 0 || view.upperBounds[d] != extent) return false;
  }
  return true;
}

// The call's weights in the forms the vector core reads, kept on the stack
// of the range worker.
struct Taps {
  uint32_t pairsLow[kMaxReach + 1];
  uint32_t pairsHigh[kMaxReach + 1];
  uint32_t prefix[2 * kMaxReach + 2];
};

// Fills the setup for a call whose source is plain and whose window extent
// is the source's width; false when the call needs the element functions.
bool prepare(PassSetup& setup, Taps& taps, PassKind kind, int32_t radius,
             const brook::GatherView& weights, const brook::GatherView& source, int32_t extent) {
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
  setup.columns = source.dimExtents[1];
  setup.radius = radius;
  setup.reach = reach;
  setup.pairsLow = taps.pairsLow;
  setup.pairsHigh = highWeights ? taps.pairsHigh : nullptr;
  setup.prefix = taps.prefix;
  setup.nonNegativeSums = nonNegative && 255 * exactSum <= std::numeric_limits<int32_t>::max();
  return true;
}

Position positionOf(uint32_t* address) { return integerPosition(OutputElement{0, address}); }

// Walks [first, end) as runs of one domain row each. Consecutive runs over
// the same source rows at consecutive source columns form one chunk for the
// vector core; a run that does not fit that shape goes to `element`.
template <typename Element>
void runChunks(const brook::CpuKernelContext& context, void* output, int32_t first, int32_t end,
               const PassSetup* setup, Element element) {
  auto slow = [&](int32_t from, int32_t to) { forEachOutputElement(context, output, from, to, element); };
  if (setup == nullptr) {
    slow(first, end);
    return;
  }
  uint32_t* runs[kChunkColumns];
  int32_t e = first;
  while (e < end) {
    Chunk chunk{0, 0, 0, 0, runs};
    int32_t cursor = e;
    while (chunk.m < kChunkColumns && cursor < end && context.isInDomain(cursor)) {
      const int32_t length = context.rowRunLength(cursor, end);
      auto* address = static_cast<uint32_t*>(context.outputAddress(output, cursor));
      const Position p = positionOf(address);
      // The run must be contiguous along its source row's columns and lie
      // inside the source.
      if (length < 1 || p.x < 0 || p.x > setup->rows - length || p.y < 0 || p.y >= setup->columns) break;
      auto* last = static_cast<uint32_t*>(context.outputAddress(output, cursor + length - 1));
      const Position q = positionOf(last);
      if (last != address + (length - 1) || q.x != p.x + length - 1 || q.y != p.y) break;
      if (chunk.m == 0) {
        chunk.a0 = p.x;
        chunk.n = length;
        chunk.b0 = p.y;
      } else if (length != chunk.n || p.x != chunk.a0 || p.y != chunk.b0 + chunk.m) {
        break;
      }
      runs[chunk.m++] = address;
      cursor += length;
    }
    if (chunk.m == 0) {
      const int32_t length = std::max(1, context.rowRunLength(e, end));
      slow(e, e + length);
      e += length;
      continue;
    }
    computeChunk(*setup, chunk);
    e = cursor;
  }
}

}  // namespace

void horizontalRange(const brook::CpuKernelContext& context, void** arguments, int32_t first,
                     int32_t end) {
  const auto* radius = static_cast<const int32_t*>(arguments[0]);
  const auto& weights = *static_cast<const brook::GatherView*>(arguments[1]);
  const auto& source = *static_cast<const brook::GatherView*>(arguments[2]);
  void* output = arguments[3];
  const auto* width = static_cast<const int32_t*>(arguments[4]);
  PassSetup setup{};
  Taps taps;
  const bool fast = prepare(setup, taps, PassKind::Horizontal, *radius, weights, source, *width);
  runChunks(context, output, first, end, fast ? &setup : nullptr, [&](OutputElement& e) {
    atiGaussianBlur_kernel1_element(radius, weights, source, e, width);
  });
}

void verticalRange(const brook::CpuKernelContext& context, void** arguments, int32_t first,
                   int32_t end) {
  const auto* radius = static_cast<const int32_t*>(arguments[0]);
  const auto& weights = *static_cast<const brook::GatherView*>(arguments[1]);
  const auto& source = *static_cast<const brook::GatherView*>(arguments[2]);
  void* output = arguments[3];
  const auto* height = static_cast<const int32_t*>(arguments[4]);
  const auto* fillColor = static_cast<const int32_t*>(arguments[5]);
  const auto* mix = static_cast<const int32_t*>(arguments[6]);
  PassSetup setup{};
  Taps taps;
  const bool fast = prepare(setup, taps, PassKind::Vertical, *radius, weights, source, *height);
  setup.fillColor = static_cast<uint32_t>(*fillColor);
  setup.mix = *mix;
  runChunks(context, output, first, end, fast ? &setup : nullptr, [&](OutputElement& e) {
    atiGaussianBlur_kernel2_element(radius, weights, source, e, height, fillColor, mix);
  });
}

}  // namespace kernels::fast
