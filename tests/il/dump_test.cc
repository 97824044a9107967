// The dumper: canonical text that reassembles to an equal program and is a
// fixed point of dump(assemble(.)).
#include <gtest/gtest.h>

#include "runtime/il/assembler.h"
#include "runtime/il/dumper.h"
#include "tests/il/il_test_programs.h"
#include "tests/il/il_test_support.h"

namespace brook::il::iltest {
namespace {

// The ASSERT returns from this helper alone, before the missing value is read, so one text that
// fails to reassemble does not keep the caller's loop from trying the rest.
void expectRoundTrip(std::string_view text) {
  const Program original = assembleOrFail(text);
  const std::string dumped = dump(original);
  const Result<Program> again = assemble(dumped);
  ASSERT_TRUE(again.ok()) << again.error().message() << "\n--- dump ---\n" << dumped;
  // Comparing programs catches what the text comparison below cannot: a dumper that dropped a
  // field would still repeat its own text.
  EXPECT_EQ(again.value(), original) << "--- dump ---\n" << dumped;
  EXPECT_EQ(dump(again.value()), dumped);
}

TEST(Dump, RoundTripsTheTestPrograms) {
  for (std::string_view text : kTestPrograms) expectRoundTrip(text);
}

TEST(Dump, RoundTripsEveryOperandForm) {
  // Packs in the spellings with gaps, short swizzles, partial negation and a leading minus, ids
  // other than 0, and a function with a loop that is called from inside a branch.
  expectRoundTrip(R"(il_ps_2_0
dcl_literal l3, 1.5, -1, 0x7FFFFFFF, 0
dcl_cb cb0[4]
dcl_input_position_interp(linear_noperspective) v0.x_z
dcl_output_usage(generic) o0.x_zw
dcl_resource_id(9)_type(2d,unnorm)_fmty(sint)_fmtw(uint)
mov r1.y, -v0.zx
iadd r2._y_w, r1.x_neg(y), cb0[3].wzyx_neg(xyz)
cmov_logical o0.x_zw, r2.w, -l3, r2.xy_neg(w)
sample_resource(9)_sampler(15) r255.x, r1.yy
if_logicalz r1
  call 0
endif
endmain
func 0
whileloop
  break_logicalz r1.y
endloop
ret
end
)");
}

TEST(Dump, WritesTheCanonicalSpelling) {
  const Program program = assembleOrFail(
      "il_ps_2_0\n"
      "dcl_output_usage(generic) o0\n"
      "dcl_literal l2, 1, 2, 3, 4 ; comment\n"
      "  mov o0.xz, -l2.y\n"
      "if_logicalnz l2.x\n"
      "iadd o0.y, l2, l2_neg(yw)\n"
      "endif\n"
      "endmain\n"
      "end\n");
  // The literal moves ahead of the output, mask .xz becomes .x_z_, the single .y is spread to
  // .yyyy, and a bare l2 gains .xyzw.
  EXPECT_EQ(dump(program),
            "il_ps_2_0\n"
            "dcl_literal l2, 0x00000001, 0x00000002, 0x00000003, 0x00000004\n"
            "dcl_output_usage(generic) o0.xyzw\n"
            "mov o0.x_z_, -l2.yyyy\n"
            "if_logicalnz l2.xxxx\n"
            "  iadd o0._y__, l2.xyzw, l2.xyzw_neg(yw)\n"
            "endif\n"
            "endmain\n"
            "end\n");
}

}  // namespace
}  // namespace brook::il::iltest
