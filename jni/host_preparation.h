// Prepares the pinned host arrays for the two passes: the transparent pixels
// the horizontal pass reads become the fill colour, and so do the work-array
// rows the vertical pass reads above and below the region.
#pragma once

#include <cstdint>

#include "jni/blur_call.h"
#include "pipeline/image_preparation.h"

// Rows [top, bottom), columns [max(left - radius, 0), min(right + radius, width)):
// pixels with alpha 0 become fillColor.
void prepareImage(const BlurCall& call, int32_t* pixels);

// Up to radius rows above and below the region, clipped to the image, over
// the region's columns: the work-array cells become fillColor.
void prepareWorkArray(const BlurCall& call, int32_t* transposed);

// The preparation of prepareImage in the form the pipeline driver applies
// itself, on the image's way into its stream.
class CallImagePreparation final : public ImagePreparation {
 public:
  explicit CallImagePreparation(const BlurCall& call);

  void copy(uint32_t* to, const uint32_t* from, size_t first, size_t count) const override;
  Rectangle changedElements() const override { return band_; }
  void prepareInPlace(int32_t* pixels) const noexcept override;

 private:
  BlurCall call_;
  Rectangle band_;  // the pixels that may become fillColor, clipped to the image
};
