// The GPU pass programs of both kernels, one per technique, as AMD IL
// pixel-shader text.
#pragma once

namespace kernels {

extern const char kKernel1Technique0Program[];
extern const char kKernel1Technique1Program[];
extern const char kKernel2Technique0Program[];
extern const char kKernel2Technique1Program[];

}  // namespace kernels
