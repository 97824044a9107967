// Divergent control flow inside one batch: lanes iterate different counts,
// take different sides of nested branches, leave loops from inside branches
// and call functions from inside branches. Each program is checked element
// by element against a scalar C++ version of it.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/il/il_test_programs.h"
#include "tests/il/il_test_support.h"

namespace brook::il::iltest {
namespace {

U4 divergentLoopReference(uint32_t i) {
  uint32_t acc = 0;
  uint32_t k = 0;
  while (true) {
    if (static_cast<int32_t>(k) >= static_cast<int32_t>(i)) break;
    if (((k + i) & 1) != 0) {
      acc += k;
      if (40 < static_cast<int32_t>(acc)) break;
      acc *= 3;
    } else {
      acc ^= i;
      if (acc == 0) acc = 5;
    }
    ++k;
  }
  return {acc, k, 0, 0};
}

void func4(uint32_t& total) { total ^= 0xFF; }

void func3(uint32_t& total, uint32_t j) {
  total = total * 2 + j;
  while (static_cast<int32_t>(total) < 10) total += 3;
  if (j == 2) func4(total);
}

U4 nestedCallReference(uint32_t i) {
  uint32_t total = 0;
  for (uint32_t j = 0; j < 4; ++j) {
    for (uint32_t m = 0; m < ((i + j) & 3); ++m) ++total;
    if ((i & 2) != 0) func3(total, j);
  }
  return {total, 0, 0, 0};
}

U4 decisionTreeReference(uint32_t i) {
  uint32_t r5 = 0;
  if ((i & 1) == 0) {
    if ((i & 2) != 0) {
      r5 = 11;
    } else {
      r5 = (i & 4) == 0 ? 12 : 13;
    }
  } else {
    if ((i & 4) != 0) r5 = 14;
    r5 += 1;
  }
  return {r5, 0, 0, 0};
}

struct DivergenceCase {
  const char* name;
  std::string_view program;
  U4 (*reference)(uint32_t);
  uint8_t checkedComponents;
};

class DivergenceTest : public ::testing::TestWithParam<DivergenceCase> {};

// Element counts chosen to give a full batch, a partial one, and several
// batches with a partial last one.
TEST_P(DivergenceTest, EveryElementMatchesTheScalarReference) {
  const DivergenceCase& param = GetParam();
  const Program program = assembleOrFail(param.program);
  for (size_t n : {size_t{64}, size_t{37}, size_t{200}}) {
    const RunOutcome outcome = runIndexed(program, Bindings{}, n);
    ASSERT_EQ(outcome.status, RunStatus::Ok);
    for (size_t k = 0; k < n; ++k) {
      const U4 expected = param.reference(static_cast<uint32_t>(k));
      for (size_t c = 0; c < 4; ++c) {
        if (!((param.checkedComponents >> c) & 1u)) continue;
        EXPECT_EQ(outcome.o0[k][c], expected[c]) << "n=" << n << " element " << k << " component " << c;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, DivergenceTest,
    ::testing::Values(DivergenceCase{"DivergentLoop", kDivergentLoopProgram, divergentLoopReference, 0x3},
                      DivergenceCase{"NestedLoopsAndCalls", kNestedCallProgram, nestedCallReference, 0x1},
                      DivergenceCase{"DecisionTree", kDecisionTreeProgram, decisionTreeReference, 0x1}),
    [](const ::testing::TestParamInfo<DivergenceCase>& param) { return std::string(param.param.name); });

// Writes made inside a branch or a called function reach only the lanes that
// took it; the other lanes' registers keep their values.
TEST(MaskedWrites, LanesOutsideABranchKeepTheirRegisters) {
  const Program program = assembleOrFail(programText(
      "dcl_literal l1, 1, 2, 3, 4\n"
      "dcl_literal l2, 7, 7, 7, 7\n"
      "dcl_input_position_interp(linear_noperspective) v0.xy__\n"
      "dcl_output_usage(generic) o0.xyzw\n",
      "mov r1, l1\n"
      "ftoi r0.x, v0.x\n"
      "and r0.x, r0.x, l1.x\n"
      "if_logicalnz r0.x\n"
      "  call 2\n"
      "endif\n"
      "mov o0, r1\n",
      "func 2\n"
      "  mov r1.xz, l2\n"
      "ret\n"));
  const RunOutcome outcome = runIndexed(program, Bindings{}, 10);
  ASSERT_EQ(outcome.status, RunStatus::Ok);
  for (size_t k = 0; k < 10; ++k) {
    const U4 expected = (k & 1) != 0 ? U4{7, 2, 7, 4} : U4{1, 2, 3, 4};
    EXPECT_EQ(outcome.o0[k], expected) << "element " << k;
  }
}

// A loop that no lane enters and a branch that no lane takes are skipped
// without touching registers, and code after them runs for every lane.
TEST(MaskedWrites, EmptyBranchesAndLoopsAreSkipped) {
  const Program program = assembleOrFail(programText(
      "dcl_literal l0, 0, 0, 0, 0\n"
      "dcl_literal l1, 1, 1, 1, 1\n"
      "dcl_output_usage(generic) o0.xyzw\n",
      "if_logicalnz l0.x\n"
      "  mov r1.x, l1.x\n"
      "  whileloop\n"
      "  endloop\n"
      "else\n"
      "  whileloop\n"
      "    break_logicalnz l1.x\n"
      "    mov r1.y, l1.x\n"
      "  endloop\n"
      "endif\n"
      "iadd r1.z, r1.z, l1.x\n"
      "mov o0, r1\n"));
  const RunOutcome outcome = runIndexed(program, Bindings{}, 5);
  ASSERT_EQ(outcome.status, RunStatus::Ok);
  for (const U4& o0 : outcome.o0) EXPECT_EQ(o0, (U4{0, 0, 1, 0}));
}

}  // namespace
}  // namespace brook::il::iltest
