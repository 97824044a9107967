/*
 * Creates the three streams of a blur and starts its two passes over a region of the image. The
 * row pass reads image and writes transposed; the column pass reads transposed and writes image,
 * so it depends on the row pass having been launched first. Both read weights, which must be
 * filled by then. Each launch first sets the domain on that kernel's interface and then calls the
 * kernel, and the overloads of a pass differ only in the trailing arguments they forward.
 */
#include "pipeline/blur_stages.h"

#include "kernels/int32_arithmetic.h"
#include "kernels/launch.h"
#include "runtime/kernel_interface.h"

// The weight count is computed in unsigned arithmetic, where overflow wraps instead of being
// undefined: radius 3 gives 7, while radius -1 gives 4294967295. Width and height are cast the
// same way, so a negative size also reaches the runtime as a very large extent.
BlurStreams createBlurStreams(int32_t radius, int32_t width, int32_t height) {
  // A negative radius asks for a wrapped extent, which the runtime answers.
  const uint32_t weightCount = 2u * static_cast<uint32_t>(radius) + 1u;
  const uint32_t imageExtents[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  const uint32_t transposedExtents[] = {static_cast<uint32_t>(height), static_cast<uint32_t>(width)};
  BlurStreams streams;
  streams.weights = StreamHandle::create(1, &weightCount);
  streams.image = StreamHandle::create(2, imageExtents);
  streams.transposed = StreamHandle::create(2, transposedExtents);
  return streams;
}

namespace {

// Rows come first in both pairs because the output stream, transposed, has the image's height as
// its first extent. A region with top 2, left 5, bottom 10, right 25 gives offset (2, 5) and size
// (8, 20).
void setRowPassDomain(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  brook::KernelInterface& domain = atiGaussianBlur_kernel1_domain();
  // Sizes are signed 32-bit differences, handed over as unsigned values.
  domain.domainOffset(kernels::domainPair(top, left));
  domain.domainSize(kernels::domainPair(kernels::wrapSub(bottom, top), kernels::wrapSub(right, left)));
}

void setColumnPassDomain(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  brook::KernelInterface& domain = atiGaussianBlur_kernel2_domain();
  // Columns come first here, since this pass writes the image stream, whose first extent is the
  // width.
  domain.domainOffset(kernels::domainPair(left, top));
  domain.domainSize(kernels::domainPair(kernels::wrapSub(right, left), kernels::wrapSub(bottom, top)));
}

}  // namespace

void launchRowPass(BlurStreams& streams, int32_t radius, int32_t width, int32_t top, int32_t left, int32_t bottom,
                   int32_t right) {
  // The kernel call takes no region, so the domain has to be set before it.
  setRowPassDomain(top, left, bottom, right);
  atiGaussianBlur_kernel1(radius, streams.weights, streams.image, streams.transposed, width);
}

void launchRowPass(BlurStreams& streams, int32_t radius, int32_t width, int32_t top, int32_t left, int32_t bottom,
                   int32_t right, brook::PendingRun& held) {
  setRowPassDomain(top, left, bottom, right);
  atiGaussianBlur_kernel1(radius, streams.weights, streams.image, streams.transposed, width, held);
}

void launchColumnPass(BlurStreams& streams, int32_t radius, int32_t height, int32_t top, int32_t left,
                      int32_t bottom, int32_t right, int32_t fillColor, int32_t mix) {
  setColumnPassDomain(top, left, bottom, right);
  atiGaussianBlur_kernel2(radius, streams.weights, streams.transposed, streams.image, height, fillColor, mix);
}

void launchColumnPass(BlurStreams& streams, int32_t radius, int32_t height, int32_t top, int32_t left,
                      int32_t bottom, int32_t right, int32_t fillColor, int32_t mix, int32_t* host,
                      bool& storesIntoHost) {
  setColumnPassDomain(top, left, bottom, right);
  atiGaussianBlur_kernel2(radius, streams.weights, streams.transposed, streams.image, height, fillColor, mix, host,
                          storesIntoHost);
}

void launchColumnPass(BlurStreams& streams, int32_t radius, int32_t height, int32_t top, int32_t left,
                      int32_t bottom, int32_t right, int32_t fillColor, int32_t mix, int32_t* host,
                      bool& storesIntoHost, brook::PendingRun& rowPass) {
  setColumnPassDomain(top, left, bottom, right);
  atiGaussianBlur_kernel2(radius, streams.weights, streams.transposed, streams.image, height, fillColor, mix, host,
                          storesIntoHost, rowPass);
}
