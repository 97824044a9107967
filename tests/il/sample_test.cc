// sample_resource and the bindings check that makes it safe.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/il/il_test_support.h"

namespace brook::il::iltest {
namespace {

// Pins down how sample_resource turns a float coordinate into a texel, and which bindings
// checkBindings refuses. The two sampling tests share a 5x4 image whose rows lie 7 words apart;
// they assemble a small program, give each element its own coordinate pair and compare o0. The
// last test runs no program: it varies one binding at a time and looks at the verdict and its
// message.
constexpr uint32_t kWidth = 5, kHeight = 4, kPitch = 7;
constexpr uint32_t kPadding = 0xDEADu;  // in the pitch beyond the width: never read

// Values run from 0 to 304 and differ for each texel, so a wrong address shows as a wrong number;
// (2, 1) gives 102.
uint32_t texel(uint32_t x, uint32_t y) { return 100 * y + x; }

// Everything starts as padding and only the first 5 words of each 7-word row are overwritten.
// Texel (4, 3) sits at word 3 * 7 + 4 = 25; stepping by the width instead would reach word 19,
// which is padding.
std::vector<uint32_t> makeTexels() {
  std::vector<uint32_t> data(kPitch * kHeight, kPadding);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) data[y * kPitch + x] = texel(x, y);
  }
  return data;
}

// Resource 1 is the 5x4 image (row pitch 7); resource 0 a single texel.
constexpr std::string_view kSampleProgram = R"(il_ps_2_0
dcl_literal l0, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC, 0xDDDDDDDD
dcl_input_position_interp(linear_noperspective) v0.xy__
dcl_output_usage(generic) o0.xyzw
dcl_resource_id(0)_type(2d,unnorm)
dcl_resource_id(1)_type(2d,unnorm)_fmtx(uint)
mov r0, l0
sample_resource(1)_sampler(3) r0.xyz_, v0.xyxx
mov o0, r0
endmain
end
)";

struct SampleCase {
  float u, v;
  uint32_t x, y;  // expected texel
};

TEST(Sample, PointSamplesWithClampAtEveryEdge) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Coordinates round down, then clamp to 0..4 and 0..3: (2.5, 1.75) reads (2, 1) and (5, 4) reads
  // (4, 3). NaN counts as 0, and 2147483648 is one past INT32_MAX, so it must clamp to the right
  // edge and not wrap negative.
  const SampleCase cases[] = {
      {0.0f, 0.0f, 0, 0},     {2.5f, 1.75f, 2, 1},   {4.999f, 3.999f, 4, 3}, {0.999f, 2.0f, 0, 2},
      {-0.5f, 0.5f, 0, 0},    {-1.0f, -100.f, 0, 0}, {5.0f, 4.0f, 4, 3},     {1e30f, -1e30f, 4, 0},
      {-1e30f, 1e30f, 0, 3},  {inf, -inf, 4, 0},     {nan, 2.5f, 0, 2},      {3.5f, nan, 3, 0},
      {-0.0f, 3.0f, 0, 3},    {4.0f, 0.25f, 4, 0},   {2147483648.f, 2.f, 4, 2},
  };
  const std::vector<uint32_t> texels = makeTexels();
  // 77 is no texel of the image, so a sample taken from resource 0 by mistake cannot match.
  const uint32_t single = 77;
  const std::array<Resource, 2> resources = {Resource{&single, 1, 1, 1},
                                             Resource{texels.data(), kWidth, kHeight, kPitch}};
  const Bindings bindings{{}, resources};
  const Program program = assembleOrFail(kSampleProgram);
  ASSERT_TRUE(checkBindings(program, bindings).ok());

  // Element k reads v0.xy from vx[k] and vy[k], so one run covers the whole table.
  std::vector<float> vx, vy;
  for (const SampleCase& c : cases) {
    vx.push_back(c.u);
    vy.push_back(c.v);
  }
  const RunOutcome outcome = runElements(program, bindings, vx, vy);
  ASSERT_EQ(outcome.status, RunStatus::Ok);
  for (size_t k = 0; k < std::size(cases); ++k) {
    // x holds the texel, y and z are written as 0, w keeps its old value.
    EXPECT_EQ(outcome.o0[k], (U4{texel(cases[k].x, cases[k].y), 0, 0, 0xDDDDDDDD}))
        << "u=" << cases[k].u << " v=" << cases[k].v;
  }
}

TEST(Sample, SwizzleAndNegationSelectTheCoordinates) {
  // With v0 = (1.5, 3.25) the mov leaves r1.xy = (3.25, -1.5), as the negation applies to the y
  // lane after the swizzle; the add then brings r1.y to 0.
  const Program program = assembleOrFail(R"(il_ps_2_0
dcl_input_position_interp(linear_noperspective) v0.xy__
dcl_output_usage(generic) o0.xyzw
dcl_resource_id(1)_type(2d,unnorm)
mov r1, v0.yxxx_neg(y)
add r1.y, r1.y, v0.x
sample_resource(1)_sampler(0) r0.x, r1.xy
sample_resource(1)_sampler(0) r0.y, r1.yxxx_neg(y)
mov o0, r0
endmain
end
)");
  const std::vector<uint32_t> texels = makeTexels();
  const std::array<Resource, 2> resources = {Resource{}, Resource{texels.data(), kWidth, kHeight, kPitch}};
  std::vector<float> vx = {1.5f}, vy = {3.25f};
  const RunOutcome outcome = runElements(program, Bindings{{}, resources}, vx, vy);
  ASSERT_EQ(outcome.status, RunStatus::Ok);
  // r1 = (v, 0): the first sample reads (3, 0); the second (0, -3) -> (0, 0).
  EXPECT_EQ(outcome.o0[0][0], texel(3, 0));
  EXPECT_EQ(outcome.o0[0][1], texel(0, 0));
}

TEST(Bindings, CheckRejectsWhatASampleOrConstantReadCouldOverrun) {
  const Program program = assembleOrFail(R"(il_ps_2_0
dcl_cb cb0[2]
dcl_resource_id(2)_type(2d,unnorm)
endmain
end
)");
  const uint32_t data[4] = {};
  const std::array<U4, 2> cb0 = {};
  // Slots 0 and 1 stay default in each call; the program declares only resource 2, so they must
  // not cause a refusal. `constants` may be at most 2, the size of cb0.
  const auto check = [&](Resource resource, size_t constants) {
    const std::array<Resource, 3> resources = {Resource{}, Resource{}, resource};
    return checkBindings(program, Bindings{std::span(cb0).first(constants), resources});
  };
  // 2x2 at pitch 2 uses exactly the four words of data; the next line shows that a pitch above the
  // width is fine.
  EXPECT_TRUE(check(Resource{data, 2, 2, 2}, 2).ok());
  EXPECT_TRUE(check(Resource{data, 1, 1, 3}, 2).ok());

  struct Bad {
    Resource resource;
    size_t constants;
    const char* fragment;
  };
  // Each row breaks a single condition, and the fragment proves that this condition caused the
  // refusal.
  const Bad bad[] = {
      {Resource{data, 2, 2, 2}, 1, "cb0 has 1 entries bound, the program declares 2"},
      {Resource{nullptr, 2, 2, 2}, 2, "resource 2 has no data"},
      {Resource{data, 0, 2, 2}, 2, "resource 2 is empty (0x2)"},
      {Resource{data, 2, 0, 2}, 2, "resource 2 is empty (2x0)"},
      {Resource{data, 2, 2, 1}, 2, "row pitch 1 below its width 2"},
  };
  for (const Bad& b : bad) {
    const Result<> checked = check(b.resource, b.constants);
    ASSERT_FALSE(checked.ok()) << b.fragment;
    EXPECT_NE(checked.error().message().find(b.fragment), std::string::npos) << checked.error().message();
  }
  // Two slots end at index 1, so the declared resource 2 lies past the end of the span.
  const std::array<Resource, 2> tooFew = {};
  const Result<> unbound = checkBindings(program, Bindings{cb0, tooFew});
  ASSERT_FALSE(unbound.ok());
  EXPECT_EQ(unbound.error().message(), "resource 2 is not bound");
}

}  // namespace
}  // namespace brook::il::iltest
