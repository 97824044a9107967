// Runs one blur on the stream runtime over host arrays that the entry point
// has pinned; the first failure is reported in the record.
#pragma once

#include <cstdint>

#include "pipeline/error_record.h"
#include "pipeline/image_preparation.h"

// `pixels` and `transposed` are prepared already.
void runBlurPipeline(ErrorRecord& record, int32_t radius, const int32_t* weights, int32_t* pixels,
                     const int32_t* transposed, int32_t width, int32_t height, int32_t top,
                     int32_t left, int32_t bottom, int32_t right, int32_t fillColor, int32_t mix);

// The same with `pixels` not yet prepared: the driver prepares the image on
// its way into the image stream instead of in a sweep of its own. The host
// sees what it sees from the call above: after a success the same words;
// after a failure (or an exception leaving the driver before the
// write-back) the prepared image. `transposed` is prepared already.
void runBlurPipeline(ErrorRecord& record, int32_t radius, const int32_t* weights, int32_t* pixels,
                     const int32_t* transposed, int32_t width, int32_t height, int32_t top,
                     int32_t left, int32_t bottom, int32_t right, int32_t fillColor, int32_t mix,
                     const ImagePreparation& preparation);

// The file text that every failure carries: ".\atiGaussianBlur" and the
// extension of the driver's source file.
const char* blurPipelineFileText();
