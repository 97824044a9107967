/*
 * Computes the horizontal blur on the CPU: the range worker unpacks the untyped arguments, tries
 * to prepare a fast pass, and gives the runner that pass or null along with the per-element form.
 */
#include "kernels/horizontal_pass.h"

#include "kernels/fast_blur.h"
#include "kernels/gather_read.h"
#include "kernels/int32_arithmetic.h"
#include "kernels/window_sum.h"

using namespace kernels;

void atiGaussianBlur_kernel1_element(const int32_t* radius, const brook::GatherView& weights,
                                     const brook::GatherView& source, OutputElement& output,
                                     const int32_t* width) {
  // Output (x, y) of the transposed stream is image row x, column y.
  const Position p = integerPosition(output);
  const int32_t c = p.y;
  const int32_t r = p.x;
  const int32_t R = *radius;
  // Offset i counts from column c and its weight sits at R + i: with radius 2, offsets -2, 0 and 2
  // take weights 0, 2 and 4. wrapAdd avoids undefined signed overflow.
  const ChannelSums s = windowSums(
      clippedWindow(c, R, *width), [&](int32_t i) { return static_cast<int32_t>(gatherRead(weights, wrapAdd(R, i))); },
      [&](int32_t i) { return gatherRead(source, wrapAdd(c, i), r); });
  output.value = horizontalWord(gatherRead(source, c, r), s);
}

void atiGaussianBlur_kernel1_range(const brook::CpuKernelContext& context, void** arguments,
                                   int32_t first, int32_t end) {
  // The casts are unchecked, so these indices must match the order in which launch() binds.
  const auto* radius = static_cast<const int32_t*>(arguments[0]);
  const auto& weights = *static_cast<const brook::GatherView*>(arguments[1]);
  const auto& source = *static_cast<const brook::GatherView*>(arguments[2]);
  void* output = arguments[3];
  const auto* width = static_cast<const int32_t*>(arguments[4]);
  fast::FastPass pass;
  const bool plain = fast::preparePass(pass, fast::PassKind::Horizontal, *radius, weights, source, *width);
  // The lambda captures by reference, so it is valid only during this call.
  fast::runPass(context, output, first, end, plain ? &pass : nullptr, [&](OutputElement& e) {
    atiGaussianBlur_kernel1_element(radius, weights, source, e, width);
  });
}
