// The kernels' descriptors and the pass programs they carry.
#include <gtest/gtest.h>

#include <string>

#include "kernels/static_objects.h"
#include "runtime/il/assembler.h"
#include "runtime/il/dumper.h"

namespace {

struct Expected {
  const brook::KernelDesc* desc;
  const char* kernel;
  size_t constants[2];
};

const Expected kKernels[] = {
    {&kernels::kernel1Descriptor, "atiGaussianBlur_kernel1", {2, 8}},
    {&kernels::kernel2Descriptor, "atiGaussianBlur_kernel2", {4, 10}},
};

TEST(Descriptors, TwoTechniquesOfOnePassWithTheirNames) {
  for (const Expected& e : kKernels) {
    ASSERT_EQ(e.desc->techniques().size(), 2u) << e.kernel;
    EXPECT_FALSE(e.desc->techniques()[0].hasAddressTranslation()) << e.kernel;
    EXPECT_TRUE(e.desc->techniques()[1].hasAddressTranslation()) << e.kernel;
    for (int t = 0; t < 2; ++t) {
      ASSERT_EQ(e.desc->techniques()[t].passes().size(), 1u);
      const brook::Pass& pass = e.desc->techniques()[t].passes()[0];
      const std::string name =
          std::string("__") + e.kernel + "_cal_desc_tech" + std::to_string(t) + "_pass0 ";
      EXPECT_EQ(pass.name(), name);
      EXPECT_EQ(pass.name().size(), 47u) << "the trailing blank belongs to the name";
      EXPECT_EQ(pass.constants().size(), e.constants[t]) << name;
      ASSERT_EQ(pass.outputs().size(), 1u);
      EXPECT_EQ(pass.outputs()[0].argument, 3u);
      EXPECT_EQ(pass.outputs()[0].slot, 0);
      ASSERT_EQ(pass.inputs().size(), 2u);
      EXPECT_EQ(pass.inputs()[0].argument, 1u);
      EXPECT_EQ(pass.inputs()[1].argument, 2u);
    }
  }
}

TEST(Descriptors, ConstantsFollowTheArgumentOrderWithTheOutputLast) {
  using U = brook::ConstUsage;
  const std::vector<std::pair<uint32_t, U>> kernel2Tech1 = {
      {0, brook::CONST_USAGE_VALUE},  {1, brook::CONST_USAGE_EXTENTS}, {1, brook::CONST_USAGE_ROW_LENGTH},
      {2, brook::CONST_USAGE_EXTENTS}, {2, brook::CONST_USAGE_ROW_LENGTH}, {4, brook::CONST_USAGE_VALUE},
      {5, brook::CONST_USAGE_VALUE},  {6, brook::CONST_USAGE_VALUE},   {3, brook::CONST_USAGE_EXTENTS},
      {3, brook::CONST_USAGE_ROW_LENGTH}};
  const auto& decls = kernels::kernel2Descriptor.techniques()[1].passes()[0].constants();
  ASSERT_EQ(decls.size(), kernel2Tech1.size());
  for (size_t k = 0; k < decls.size(); ++k) {
    EXPECT_EQ(decls[k].argument, kernel2Tech1[k].first) << k;
    EXPECT_EQ(decls[k].usage, kernel2Tech1[k].second) << k;
  }
  const auto& k1t0 = kernels::kernel1Descriptor.techniques()[0].passes()[0].constants();
  EXPECT_EQ(k1t0[0].argument, 0u);
  EXPECT_EQ(k1t0[1].argument, 4u);
}

TEST(PassPrograms, AssembleWithAConstantBufferOfTheDeclaredSize) {
  for (const Expected& e : kKernels) {
    for (int t = 0; t < 2; ++t) {
      const brook::Pass& pass = e.desc->techniques()[t].passes()[0];
      const std::string& text = pass.programText();
      const auto program = brook::il::assemble(text);
      ASSERT_TRUE(program.ok()) << pass.name() << ": " << program.error().message();
      EXPECT_EQ(program.value().constantCount, pass.constants().size()) << pass.name();
      EXPECT_EQ(text.rfind("il_ps_2_0\n", 0), 0u);
      EXPECT_EQ(text.substr(text.size() - 5), "\nend\n") << "a blank line, then end";
      EXPECT_NE(text.find("dcl_cb cb0[" + std::to_string(pass.constants().size()) + "]\n"),
                std::string::npos);
      // The canonical text assembles to the same program.
      const auto again = brook::il::assemble(brook::il::dump(program.value()));
      ASSERT_TRUE(again.ok()) << again.error().message();
      EXPECT_EQ(again.value(), program.value()) << pass.name();
    }
  }
}

TEST(PassPrograms, DeclareTheLiteralPoolWithTheHalfWhereEachTechniqueWantsIt) {
  for (const Expected& e : kKernels) {
    const std::string& t0 = e.desc->techniques()[0].passes()[0].programText();
    const std::string& t1 = e.desc->techniques()[1].passes()[0].programText();
    const std::string half = "dcl_literal l12, 0x3F000000";
    // Technique 0 after the position input, technique 1 before the kernel literals.
    EXPECT_GT(t0.find(half), t0.find("dcl_input_position_interp(linear_noperspective) v0.xy__"));
    EXPECT_LT(t1.find(half), t1.find("dcl_literal l13, 0xFF000000"));
    EXPECT_LT(t1.find(half), t1.find("dcl_output_usage(generic) o0.xyzw"));
  }
}

}  // namespace
