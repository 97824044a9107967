#include "kernels/vertical_pass.h"

#include "kernels/fast_blur.h"
#include "kernels/gather_read.h"
#include "kernels/int32_arithmetic.h"
#include "kernels/window_sum.h"

using namespace kernels;

namespace {

// (mix · mean + fill · (1000 − mix)) / 1000, all wrapping, divided toward zero.
int32_t mixChannel(int32_t mean, int32_t fill, int32_t mix) {
  return signedQuotient(wrapAdd(wrapMul(mix, mean), wrapMul(fill, wrapSub(1000, mix))), 1000);
}

}  // namespace

void atiGaussianBlur_kernel2_element(const int32_t* radius, const brook::GatherView& weights,
                                     const brook::GatherView& source, OutputElement& output,
                                     const int32_t* height, const int32_t* fillColor,
                                     const int32_t* mix) {
  // The transposed stream holds image column x as its row x.
  const Position p = integerPosition(output);
  const uint32_t centre = gatherRead(source, p.y, p.x);
  if ((centre & 0xFF000000u) != 0) {
    output.value = 0;
    return;
  }
  const int32_t R = *radius;
  const ChannelSums s =
      windowSums(weights, R, clippedWindow(p.y, R, *height),
                 [&](int32_t i) { return gatherRead(source, wrapAdd(p.y, i), p.x); });
  const auto fill = static_cast<uint32_t>(*fillColor);
  const int32_t M = *mix;
  const int32_t red = mixChannel(signedQuotient(s.red, s.weight), (fill >> 16) & 0xFF, M);
  const int32_t green = mixChannel(signedQuotient(s.green, s.weight), (fill >> 8) & 0xFF, M);
  const int32_t blue = mixChannel(signedQuotient(s.blue, s.weight), fill & 0xFF, M);
  output.value = composeWord(0xFF000000u, red, green, blue);
}

void atiGaussianBlur_kernel2_range(const brook::CpuKernelContext& context, void** arguments,
                                   int32_t first, int32_t end) {
  // The vector forms compute the element functions' words, falling back on
  // them wherever the arguments are not of the shape the vectors handle.
  kernels::fast::verticalRange(context, arguments, first, end);
}
