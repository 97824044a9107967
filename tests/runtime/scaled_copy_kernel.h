// A small IL kernel of the tests' own for the "cal" backend, in both
// techniques: out(x, y) = source(x, y) * table[x] + k. The fixture runs it
// on the "cal" backend and says what each run should give.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/kernel_desc.h"
#include "tests/runtime/run_fixture.h"

namespace runtimetest {

// out(x, y) = source(x, y) * table[x] + k, with the element position taken
// from v0 (technique 0: logical rows) ...
inline constexpr char kScaledCopyPlain[] = R"(il_ps_2_0
dcl_literal l0, 0x00000000, 0x00000000, 0x00000000, 0x00000000
dcl_literal l1, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000
dcl_output_usage(generic) o0.xyzw
dcl_resource_id(0)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(1)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_input_position_interp(linear_noperspective) v0.xy__
dcl_cb cb0[1]
add r0.xy__, v0.xyyy, l1.xxxx_neg(xyzw)
ftoi r1.xy__, r0.xyyy
itof r2.xy__, r1.xyyy
sample_resource(1)_sampler(0) r3, r2.xyyy
mov r5, l0
itof r5.x___, r1.x
sample_resource(0)_sampler(0) r6, r5.xyyy
imul r7.x___, r3.x, r6.x
iadd r7.x___, r7.x, cb0[0].x
mov o0, l0
mov o0.x___, r7.x
endmain

end
)";

// ... and technique 1: folded output and table, translated positions.
// cb0[1] table row length, cb0[2] output extents, cb0[3] output row length.
inline constexpr char kScaledCopyTranslated[] = R"(il_ps_2_0
dcl_literal l0, 0x00000000, 0x00000000, 0x00000000, 0x00000000
dcl_literal l1, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000
dcl_output_usage(generic) o0.xyzw
dcl_resource_id(0)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(1)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_input_position_interp(linear_noperspective) v0.xy__
dcl_cb cb0[4]
ftoi r0.xy__, v0.xyyy
imul r1.x___, r0.y, cb0[3].x
iadd r1.x___, r1.x, r0.x          ; n = py * P + px
udiv r1._y__, r1.x, cb0[2].x      ; y = n / X
imul r1.__z_, r1.y, cb0[2].x
iadd r1.x___, r1.x, r1.z_neg(xyzw) ; x = n - y * X
itof r2.xy__, r1.xyyy
sample_resource(1)_sampler(0) r3, r2.xyyy
udiv r4._y__, r1.x, cb0[1].x      ; table row
imul r4.__z_, r4.y, cb0[1].x
iadd r4.x___, r1.x, r4.z_neg(xyzw) ; table column
itof r5.xy__, r4.xyyy
add r5.xy__, r5.xyyy, l1.xxxx
sample_resource(0)_sampler(0) r6, r5.xyyy
imul r7.x___, r3.x, r6.x
iadd r7.x___, r7.x, cb0[0].x
mov o0, l0
mov o0.x___, r7.x
endmain

end
)";

// The pass returned here carries only its name and IL text. The caller still has to declare the
// constants, outputs and inputs that the text uses, as scaledCopyDesc does.
inline brook::Pass scaledCopyPass(const char* name, const char* text) {
  brook::Pass pass(name);
  pass.image(text);
  return pass;
}

// Argument numbers follow the order in which CalBackend::run pushes: 0 is the constant k, 1 the
// table, 2 the source and 3 the output. A new argument has to be added in both places.
inline brook::KernelDesc scaledCopyDesc(bool withTranslation = true, const char* plainText = kScaledCopyPlain,
                                 const char* plainName = "scaled_copy_plain ") {
  brook::Pass plain = scaledCopyPass(plainName, plainText);
  // Inputs are declared in the order of the resource ids in the IL: the table is resource 0 and
  // the source resource 1. Swapped, the kernel would look up its factors in the source.
  plain.constant(0, brook::CONST_USAGE_VALUE).output(3, 0).input(1, 0, brook::INPUT_TYPE_GATHER).input(2, 0, brook::INPUT_TYPE_GATHER);
  brook::Pass translated = scaledCopyPass("scaled_copy_translated ", kScaledCopyTranslated);
  // The constants fill cb0[0] to cb0[3] in this order, and argument 3 appears twice because the
  // output supplies two of them. For example, with an output 10 wide folded into rows of 8,
  // position (3, 2) gives n = 2 * 8 + 3 = 19, so y = 19 / 10 = 1 and x = 9. With a table row
  // length of 8, table[9] is then at row 1, column 1.
  translated.constant(0, brook::CONST_USAGE_VALUE)
      .constant(1, brook::CONST_USAGE_ROW_LENGTH)
      .constant(3, brook::CONST_USAGE_EXTENTS)
      .constant(3, brook::CONST_USAGE_ROW_LENGTH)
      .output(3, 0)
      .input(1, 0, brook::INPUT_TYPE_GATHER)
      .input(2, 0, brook::INPUT_TYPE_GATHER);
  brook::Technique t0, t1;
  t0.pass(plain);
  t1.addressTranslation().pass(translated);
  brook::KernelDesc desc;
  // The order of these calls gives the techniques their numbers, so the plain one has to come
  // first.
  desc.technique(t0);
  if (withTranslation) desc.technique(t1);
  return desc;
}

// Holds copies taken from the output stream after a run, so they stay usable once the stream
// itself is released.
struct ScaledCopyRun {
  std::vector<uint32_t> output;
  int32_t error;
  std::string text;
};

// The backend and the row length belong to the one shared Runtime, so TearDown puts both back for
// the tests that follow. The row length is restored here because run leaves its own value set.
class CalBackend : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test of this fixture goes on
  // with another backend.
  void SetUp() override { ASSERT_TRUE(brook::Runtime::getInstance()->selectBackend("cal")); }
  void TearDown() override {
    brook::Runtime::getInstance()->selectBackend("cpu");
    brook::Runtime::getInstance()->setMaxRowLength(brook::kDefaultMaxRowLength);
  }

 public:
  // Runs the kernel over `domain` of a W x H output; source(x, y) = 100 y + x,
  // table[x] = x + 2, k = 7; untouched output elements hold 0xEEEEEEEE.
  static ScaledCopyRun run(const brook::KernelDesc& desc, uint32_t width, uint32_t height,
                           uint4 offset, uint4 size, uint32_t maxRowLength) {
    brook::Runtime::getInstance()->setMaxRowLength(maxRowLength);
    // The table holds the address of the caller's desc. The kernel is local to this call, so desc
    // outlives it.
    const void* table[] = {"cal", &desc, nullptr, nullptr};
    brook::Kernel kernel(table, brook::KERNEL_TYPE_DEFAULT);
    const BRformat format = BR_FORMAT_INT_1;
    // With rank 1 the address of width serves as the extents array. This stream has no OwnedStream
    // around it, so the ref below is paired by hand with the unref near the end.
    brook::StreamImpl* weights = brook::Runtime::getInstance()->createStreamImpl(1, &width, &format, 1);
    weights->ref();
    for (uint32_t x = 0; x < width; ++x) weights->data()[x] = x + 2;
    OwnedStream source(width, height), output(width, height);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) source.stream->data()[y * width + x] = 100 * y + x;
    }
    output.fill(0xEEEEEEEE);
    int32_t k = 7;
    brook::ConstImpl constant(&k, BR_FORMAT_INT_1, nullptr, 1);
    brook::ArgumentInfo info;
    // The indices are argument numbers, and the pushes below follow the same order.
    info.constants[0] = &constant;
    info.gathers[1] = weights;
    info.gathers[2] = source.stream;
    info.outputs[3] = output.stream;
    info.domainOffset = &offset;
    info.domainSize = &size;
    kernel.PushConstant(&constant);
    kernel.PushGatherStream(weights);
    kernel.PushGatherStream(source.stream);
    kernel.PushOutput(output.stream);
    kernel.run(info);
    // The words, the code and the text are copied here, while the output stream is still alive.
    ScaledCopyRun result{output.contents(), output.stream->getErrorCode(), output.stream->getErrorString()};
    weights->unref();
    return result;
  }

  // Computes on the host what run should leave in the output. Element (3, 2) gives (200 + 3) * (3
  // + 2) + 7 = 1022. An empty domain leaves the fill value everywhere. The domain must lie within
  // width and height, because the index is not checked.
  static std::vector<uint32_t> expected(uint32_t width, uint32_t height, uint4 offset, uint4 size) {
    std::vector<uint32_t> out(size_t{width} * height, 0xEEEEEEEE);
    for (uint32_t y = offset.y; y < offset.y + size.y; ++y) {
      for (uint32_t x = offset.x; x < offset.x + size.x; ++x) out[y * width + x] = (100 * y + x) * (x + 2) + 7;
    }
    return out;
  }
};

}  // namespace runtimetest
