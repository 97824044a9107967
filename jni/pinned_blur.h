// What a blur call does once its arguments passed the checks and its arrays
// are pinned, shared by the entry point and by tests that drive the layers
// below JNI, so both run exactly the same sequence.
#pragma once

#include <cstdint>

#include "jni/blur_call.h"
#include "pipeline/error_record.h"

// Prepares the work array in place and runs the pipeline driver over the
// three arrays, which prepares the image on its way into the image stream;
// the host arrays end as a preparation of both in place before the driver
// would leave them. The first failure is left in the record. A null address
// (an array Java passed as null) is not prepared and is left for the driver
// to report.
void runPinnedBlur(ErrorRecord& record, const BlurCall& call, const int32_t* weights, int32_t* pixels,
                   int32_t* transposed);
