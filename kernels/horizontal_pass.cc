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
  const uint32_t alpha = gatherRead(source, c, r) & 0xFF000000u;
  const int32_t R = *radius;
  const ChannelSums s = windowSums(weights, R, clippedWindow(c, R, *width),
                                   [&](int32_t i) { return gatherRead(source, wrapAdd(c, i), r); });
  output.value = composeWord(alpha, signedQuotient(s.red, s.weight),
                             signedQuotient(s.green, s.weight), signedQuotient(s.blue, s.weight));
}

void atiGaussianBlur_kernel1_range(const brook::CpuKernelContext& context, void** arguments,
                                   int32_t first, int32_t end) {
  // The vector forms compute the element functions' words, falling back on
  // them wherever the arguments are not of the shape the vectors handle.
  kernels::fast::horizontalRange(context, arguments, first, end);
}
