// Runs a blur through the library's own layers, below the JNI boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/error_record.h"
#include "tests/support/reference_blur.h"

namespace testsupport {

struct PipelineRun {
  ErrorRecord record;
  std::vector<int32_t> pixels;      // the image array after the call
  std::vector<int32_t> transposed;  // the work array after the call
};

// What the entry point does once the arguments passed and the arrays are
// pinned: prepare both arrays, then run the pipeline driver.
PipelineRun runPipeline(const BlurCase& c);

// Prepares the arrays and launches both kernels directly, returning the image
// stream and the transposed stream as the kernels left them. A failure on a
// stream shows in `failed`.
struct KernelRun {
  std::vector<int32_t> pixels;
  std::vector<int32_t> transposedStream;
  bool failed = false;
  std::string error;  // the text of the last stream that failed
};
KernelRun runKernels(const BlurCase& c);

// The same stages with the row pass held for the column pass, which stores
// into the image array: the two may go together tile by tile
// (brook::Kernel::runDeferred). Returns the image array, whatever the
// column pass stored into, after the image stream's write-back where it
// stored into the stream; `failed` as above.
KernelRun runJointKernels(const BlurCase& c);

}  // namespace testsupport
