/*
 * Computes the second blur pass on the CPU, where a vertical window of the image is a run along
 * one row of the transposed source. The range worker unpacks the argument array by position and
 * passes runPass both a prepared pass, if there is one, and the element function as a callback.
 */
#include "kernels/vertical_pass.h"

#include "kernels/fast_blur.h"
#include "kernels/gather_read.h"
#include "kernels/int32_arithmetic.h"
#include "kernels/window_sum.h"

using namespace kernels;

void atiGaussianBlur_kernel2_element(const int32_t* radius, const brook::GatherView& weights,
                                     const brook::GatherView& source, OutputElement& output,
                                     const int32_t* height, const int32_t* fillColor,
                                     const int32_t* mix) {
  // The transposed stream holds image column x as its row x.
  const Position p = integerPosition(output);
  if (!isKeyedOut(gatherRead(source, p.y, p.x))) {
    output.value = 0;
    return;
  }
  const int32_t R = *radius;
  // Weight R + i belongs to offset i, so weight R is the centre's. With y = 1, R = 3 and height
  // 10, the offsets run from -1 to 3 and use weights 2 to 6; filledWord divides by the sum of just
  // those.
  const ChannelSums s = windowSums(
      clippedWindow(p.y, R, *height), [&](int32_t i) { return static_cast<int32_t>(gatherRead(weights, wrapAdd(R, i))); },
      [&](int32_t i) { return gatherRead(source, wrapAdd(p.y, i), p.x); });
  output.value = filledWord(s, static_cast<uint32_t>(*fillColor), *mix);
}

void atiGaussianBlur_kernel2_range(const brook::CpuKernelContext& context, void** arguments,
                                   int32_t first, int32_t end) {
  const auto* radius = static_cast<const int32_t*>(arguments[0]);
  const auto& weights = *static_cast<const brook::GatherView*>(arguments[1]);
  const auto& source = *static_cast<const brook::GatherView*>(arguments[2]);
  void* output = arguments[3];
  const auto* height = static_cast<const int32_t*>(arguments[4]);
  const auto* fillColor = static_cast<const int32_t*>(arguments[5]);
  const auto* mix = static_cast<const int32_t*>(arguments[6]);
  fast::FastPass pass;
  const bool plain = fast::preparePass(pass, fast::PassKind::Vertical, *radius, weights, source, *height);
  // preparePass is not given the colour or the mix, so both must be set before runPass.
  pass.setup.fillColor = static_cast<uint32_t>(*fillColor);
  pass.setup.mix = *mix;
  // A null pass leaves only the element callback to compute the words.
  fast::runPass(context, output, first, end, plain ? &pass : nullptr, [&](OutputElement& e) {
    atiGaussianBlur_kernel2_element(radius, weights, source, e, height, fillColor, mix);
  });
}

brook::Footprint atiGaussianBlur_kernel2_footprint(int32_t radius) {
  brook::Footprint footprint;
  footprint.rowsFollowX = true;
  footprint.rowMargin = 0;
  // Casting a negative radius would give a huge margin, -1 becoming 4294967295, so it is tested
  // first.
  footprint.columnMargin = radius >= 0 ? static_cast<uint32_t>(radius) : brook::Footprint::kAnyColumn;
  return footprint;
}
