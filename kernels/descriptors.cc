/*
 * Builds the descriptors of two kernels, each with two techniques of one pass. A builder names
 * each pass, attaches its program image and lists its constants by argument number; bindStreams
 * then adds the stream bindings, and assemble wraps the two passes into a descriptor. Arguments 1
 * to 3 are streams in both kernels, and the others are plain values.
 */
#include "kernels/descriptors.h"

#include "kernels/pass_programs.h"

namespace kernels {
namespace {

using brook::ConstUsage;

constexpr ConstUsage kValue = brook::CONST_USAGE_VALUE;
constexpr ConstUsage kExtents = brook::CONST_USAGE_EXTENTS;
constexpr ConstUsage kRowLength = brook::CONST_USAGE_ROW_LENGTH;

// Output 3 is the program's o0; inputs 1 and 2 its resources 0 and 1.
brook::Pass& bindStreams(brook::Pass& pass) {
  // One binding serves all four passes because both kernels number their streams alike; a kernel
  // with another numbering would need its own.
  return pass.output(3, 0).input(1, 0, brook::INPUT_TYPE_GATHER).input(2, 0, brook::INPUT_TYPE_GATHER);
}

// Technique 1 may see its streams folded: its programs translate positions,
// so it is marked and gets each stream's extents and row length.
brook::KernelDesc assemble(brook::Pass& tech0Pass, brook::Pass& tech1Pass) {
  brook::Technique tech1;
  tech1.addressTranslation().pass(tech1Pass);
  brook::Technique tech0;
  tech0.pass(tech0Pass);
  brook::KernelDesc built;
  // Technique 0 goes in first, matching the tech0 and tech1 in the pass names.
  built.technique(tech0).technique(tech1);
  return built;
}

}  // namespace

brook::KernelDesc buildKernel1Descriptor() {
  brook::Pass tech0("__atiGaussianBlur_kernel1_cal_desc_tech0_pass0 ");
  tech0.image(kKernel1Technique0Program).constant(0, kValue).constant(4, kValue);
  bindStreams(tech0);

  brook::Pass tech1("__atiGaussianBlur_kernel1_cal_desc_tech1_pass0 ");
  // Eight constants: values 0 and 4, plus two for each of the three streams. The output's pair
  // comes last, after value 4, so the list does not follow argument order.
  tech1.image(kKernel1Technique1Program)
      .constant(0, kValue)
      .constant(1, kExtents)
      .constant(1, kRowLength)
      .constant(2, kExtents)
      .constant(2, kRowLength)
      .constant(4, kValue)
      .constant(3, kExtents)
      .constant(3, kRowLength);
  bindStreams(tech1);
  return assemble(tech0, tech1);
}

brook::KernelDesc buildKernel2Descriptor() {
  brook::Pass tech0("__atiGaussianBlur_kernel2_cal_desc_tech0_pass0 ");
  tech0.image(kKernel2Technique0Program)
      .constant(0, kValue)
      .constant(4, kValue)
      .constant(5, kValue)
      .constant(6, kValue);
  bindStreams(tech0);

  brook::Pass tech1("__atiGaussianBlur_kernel2_cal_desc_tech1_pass0 ");
  // The same pattern with four values: 4 + 3 · 2 = 10 constants, the output's pair again last.
  tech1.image(kKernel2Technique1Program)
      .constant(0, kValue)
      .constant(1, kExtents)
      .constant(1, kRowLength)
      .constant(2, kExtents)
      .constant(2, kRowLength)
      .constant(4, kValue)
      .constant(5, kValue)
      .constant(6, kValue)
      .constant(3, kExtents)
      .constant(3, kRowLength);
  bindStreams(tech1);
  return assemble(tech0, tech1);
}

}  // namespace kernels
