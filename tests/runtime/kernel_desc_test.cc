// Descriptor builders: chaining, order, and copies that outlive the builders.
#include <gtest/gtest.h>

#include <memory>

#include "runtime/kernel_desc.h"

namespace {

// Fills a two-technique descriptor inside a block, copies it out and checks the copy once the
// block has destroyed the builders, so the copy must own its techniques, passes and program text.
TEST(KernelDesc, CopyStaysCompleteAfterItsBuildersAreGone) {
  brook::KernelDesc copy;
  {
    std::string text = "il_ps_2_0\nend\n";
    auto pass = std::make_unique<brook::Pass>("first pass ");
    pass->image(text.c_str()).constant(0, brook::CONST_USAGE_VALUE).constant(2, brook::CONST_USAGE_ROW_LENGTH);
    pass->output(3, 0).input(1, 0, brook::INPUT_TYPE_GATHER).input(2, 0, brook::INPUT_TYPE_GATHER);
    auto plain = std::make_unique<brook::Technique>();
    plain->pass(*pass);
    auto translated = std::make_unique<brook::Technique>();
    translated->addressTranslation().pass(*pass);
    auto built = std::make_unique<brook::KernelDesc>();
    built->technique(*plain).technique(*translated);
    copy = *built;
    // Overwritten at the same length, so a pass that had kept only the pointer from c_str() would
    // now read x's.
    text.assign(text.size(), 'x');
  }
  // Fatal on a mismatch, since the indexing below needs both techniques.
  ASSERT_EQ(copy.techniques().size(), 2u);
  EXPECT_FALSE(copy.techniques()[0].hasAddressTranslation());
  EXPECT_TRUE(copy.techniques()[1].hasAddressTranslation());
  const brook::Pass& pass = copy.techniques()[1].passes().at(0);
  EXPECT_EQ(pass.name(), "first pass ");
  EXPECT_EQ(pass.programText(), "il_ps_2_0\nend\n");
  ASSERT_EQ(pass.constants().size(), 2u);
  // Position follows the order of the calls, not the argument number: constant(2, ...) came
  // second, so it sits at index 1.
  EXPECT_EQ(pass.constants()[1].argument, 2u);
  EXPECT_EQ(pass.constants()[1].usage, brook::CONST_USAGE_ROW_LENGTH);
  ASSERT_EQ(pass.inputs().size(), 2u);
  EXPECT_EQ(pass.inputs()[0].argument, 1u);
  EXPECT_EQ(pass.inputs()[1].argument, 2u);
  EXPECT_EQ(pass.outputs().at(0).argument, 3u);
}

}  // namespace
