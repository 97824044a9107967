// Runs one blur on the stream runtime over host arrays that the entry point
// has pinned and prepared; the first failure is reported in the record.
#pragma once

#include <cstdint>

#include "pipeline/error_record.h"

void runBlurPipeline(ErrorRecord& record, int32_t radius, const int32_t* weights, int32_t* pixels,
                     const int32_t* transposed, int32_t width, int32_t height, int32_t top,
                     int32_t left, int32_t bottom, int32_t right, int32_t fillColor, int32_t mix);

// The file text that every failure carries: ".\atiGaussianBlur" and the
// extension of the driver's source file.
const char* blurPipelineFileText();
