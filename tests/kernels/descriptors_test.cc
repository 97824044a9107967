// What the runtime and the launch functions rely on in the kernels'
// descriptors: the techniques and their passes, the passes' names and
// bindings, and constant buffers laid out the way the runtime fills them
// for programs that assemble.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernels/static_objects.h"
#include "runtime/il/assembler.h"
#include "runtime/il/dumper.h"

namespace {

enum class Argument { Constant, Gather, Output };

struct Expected {
  const brook::KernelDesc* desc;
  const char* kernel;
  std::vector<Argument> arguments;  // the kernel's argument list, by index
  size_t constants[2];              // entries of each technique's constant buffer
};

const Expected kKernels[] = {
    {&kernels::kernel1Descriptor,
     "atiGaussianBlur_kernel1",
     {Argument::Constant, Argument::Gather, Argument::Gather, Argument::Output, Argument::Constant},
     {2, 8}},
    {&kernels::kernel2Descriptor,
     "atiGaussianBlur_kernel2",
     {Argument::Constant, Argument::Gather, Argument::Gather, Argument::Output, Argument::Constant,
      Argument::Constant, Argument::Constant},
     {4, 10}},
};

// The constant buffer as the programs read it: each constant argument's
// value in argument order; with address translation also each stream's
// extents and row length, where its argument stands for the gathers and
// last for the output.
std::vector<brook::ConstDecl> expectedConstants(const std::vector<Argument>& arguments, bool translated) {
  std::vector<brook::ConstDecl> decls;
  uint32_t output = 0;
  for (uint32_t a = 0; a < arguments.size(); ++a) {
    if (arguments[a] == Argument::Constant) decls.push_back({a, brook::CONST_USAGE_VALUE});
    if (arguments[a] == Argument::Output) output = a;
    if (arguments[a] == Argument::Gather && translated) {
      decls.push_back({a, brook::CONST_USAGE_EXTENTS});
      decls.push_back({a, brook::CONST_USAGE_ROW_LENGTH});
    }
  }
  if (translated) {
    decls.push_back({output, brook::CONST_USAGE_EXTENTS});
    decls.push_back({output, brook::CONST_USAGE_ROW_LENGTH});
  }
  return decls;
}

const brook::Pass& passOf(const Expected& e, int technique) {
  return e.desc->techniques()[technique].passes()[0];
}

TEST(Descriptors, TwoTechniquesOfOnePassWithTheirNamesAndBindings) {
  for (const Expected& e : kKernels) {
    ASSERT_EQ(e.desc->techniques().size(), 2u) << e.kernel;
    EXPECT_FALSE(e.desc->techniques()[0].hasAddressTranslation()) << e.kernel;
    EXPECT_TRUE(e.desc->techniques()[1].hasAddressTranslation()) << e.kernel;
    for (int t = 0; t < 2; ++t) {
      ASSERT_EQ(e.desc->techniques()[t].passes().size(), 1u);
      const brook::Pass& pass = passOf(e, t);
      const std::string name =
          std::string("__") + e.kernel + "_cal_desc_tech" + std::to_string(t) + "_pass0 ";
      EXPECT_EQ(pass.name(), name);
      EXPECT_EQ(pass.name().size(), 47u) << "the trailing blank belongs to the name";
      ASSERT_EQ(pass.outputs().size(), 1u);
      EXPECT_EQ(pass.outputs()[0].argument, 3u);
      EXPECT_EQ(pass.outputs()[0].slot, 0);
      // Resource 0 of the program is the weights, resource 1 the source.
      ASSERT_EQ(pass.inputs().size(), 2u);
      EXPECT_EQ(pass.inputs()[0].argument, 1u);
      EXPECT_EQ(pass.inputs()[1].argument, 2u);
    }
  }
}

TEST(Descriptors, ConstantBuffersFollowTheArgumentList) {
  for (const Expected& e : kKernels) {
    for (int t = 0; t < 2; ++t) {
      const std::vector<brook::ConstDecl>& decls = passOf(e, t).constants();
      const std::vector<brook::ConstDecl> expected = expectedConstants(e.arguments, t == 1);
      ASSERT_EQ(decls.size(), e.constants[t]) << passOf(e, t).name();
      ASSERT_EQ(decls.size(), expected.size()) << passOf(e, t).name();
      for (size_t k = 0; k < decls.size(); ++k) {
        EXPECT_EQ(decls[k].argument, expected[k].argument) << passOf(e, t).name() << " entry " << k;
        EXPECT_EQ(decls[k].usage, expected[k].usage) << passOf(e, t).name() << " entry " << k;
      }
    }
  }
}

TEST(PassPrograms, AssembleAndValidateWithAConstantBufferOfTheDeclaredSize) {
  for (const Expected& e : kKernels) {
    for (int t = 0; t < 2; ++t) {
      const brook::Pass& pass = passOf(e, t);
      const auto program = brook::il::assemble(pass.programText());
      ASSERT_TRUE(program.ok()) << pass.name() << ": " << program.error().message();
      EXPECT_EQ(program.value().constantCount, pass.constants().size()) << pass.name();
      // The canonical text of the largest programs we have assembles to the same program.
      const auto again = brook::il::assemble(brook::il::dump(program.value()));
      ASSERT_TRUE(again.ok()) << again.error().message();
      EXPECT_EQ(again.value(), program.value()) << pass.name();
    }
  }
}

}  // namespace
