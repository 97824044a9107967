// Prepares the pinned host arrays for the two passes: the transparent pixels
// the horizontal pass reads become the fill colour, and so do the work-array
// rows the vertical pass reads above and below the region.
#pragma once

#include <cstdint>

#include "jni/blur_call.h"

// Rows [top, bottom), columns [max(left - radius, 0), min(right + radius, width)):
// pixels with alpha 0 become fillColor.
void prepareImage(const BlurCall& call, int32_t* pixels);

// Up to radius rows above and below the region, clipped to the image, over
// the region's columns: the work-array cells become fillColor.
void prepareWorkArray(const BlurCall& call, int32_t* transposed);
