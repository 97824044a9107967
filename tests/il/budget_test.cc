// The per-element instruction budget: endless loops stop the batch quickly,
// and the count is exact and kept per element, not per batch.
#include <gtest/gtest.h>

#include "tests/il/il_test_support.h"

namespace brook::il::iltest {
namespace {

constexpr std::string_view kDeclarations =
    "dcl_literal l0, 0, 0, 0, 0\n"
    "dcl_literal l1, 1, 1, 1, 1\n"
    "dcl_input_position_interp(linear_noperspective) v0.xy__\n"
    "dcl_output_usage(generic) o0.xyzw\n";

// Without the budget this test would never end (CTest's timeout would fail it).
TEST(Budget, EndlessLoopEndsTheBatch) {
  const Program program = assembleOrFail(programText(kDeclarations, "whileloop\niadd r0.x, r0.x, l1.x\nendloop\n"));
  const RunOutcome outcome = runIndexed(program, Bindings{}, 64, 100'000);
  EXPECT_EQ(outcome.status, RunStatus::BudgetExceeded);
}

// Only element 5 never leaves the loop; the batch still stops.
TEST(Budget, OneRunawayElementStopsTheBatch) {
  const Program program = assembleOrFail(programText(kDeclarations,
                                                     "ftoi r0.x, v0.x\n"
                                                     "ieq r1.x, r0.x, l0.x\n"  // r1 = (i == 0) for the first test
                                                     "whileloop\n"
                                                     "  ine r2.x, r0.x, r3.x\n"
                                                     "  break_logicalnz r2.x\n"
                                                     "endloop\n"));
  // r3 is 0, so every element but 0 leaves at once; element 0 loops forever.
  EXPECT_EQ(runIndexed(program, Bindings{}, 6, 10'000).status, RunStatus::BudgetExceeded);
  std::vector<float> vx = {1.5f, 2.5f, 3.5f}, vy = {0.5f, 0.5f, 0.5f};
  EXPECT_EQ(runElements(program, Bindings{}, vx, vy, 10'000).status, RunStatus::Ok);
}

// Element i iterates i times and executes 4 * i + 7 instructions: three
// before the loop, four per iteration, the two that leave, and two after.
TEST(Budget, CountIsExactPerElement) {
  const Program program = assembleOrFail(programText(kDeclarations,
                                                     "ftoi r0.x, v0.x\n"
                                                     "mov r1.x, l0.x\n"
                                                     "whileloop\n"
                                                     "  ige r2.x, r1.x, r0.x\n"
                                                     "  break_logicalnz r2.x\n"
                                                     "  iadd r1.x, r1.x, l1.x\n"
                                                     "endloop\n"
                                                     "mov o0.x, r1.x\n"));
  for (size_t n : {size_t{1}, size_t{10}, size_t{64}}) {
    const uint64_t largest = 4 * (n - 1) + 7;
    EXPECT_EQ(runIndexed(program, Bindings{}, n, largest).status, RunStatus::Ok) << n;
    EXPECT_EQ(runIndexed(program, Bindings{}, n, largest - 1).status, RunStatus::BudgetExceeded) << n;
  }
}

// Two halves of a batch each run 100 instructions in their own branch: the
// batch executes about 200, yet no element exceeds a budget of 110.
TEST(Budget, DivergentBranchesAreChargedToTheirOwnLanes) {
  std::string body = "ftoi r0.x, v0.x\nand r0.x, r0.x, l1.x\nif_logicalnz r0.x\n";
  for (int k = 0; k < 100; ++k) body += "iadd r1.x, r1.x, l1.x\n";
  body += "else\n";
  for (int k = 0; k < 100; ++k) body += "iadd r1.y, r1.y, l1.x\n";
  body += "endif\nmov o0, r1\n";
  const Program program = assembleOrFail(programText(kDeclarations, body));
  const RunOutcome outcome = runIndexed(program, Bindings{}, 64, 110);
  ASSERT_EQ(outcome.status, RunStatus::Ok);
  EXPECT_EQ(outcome.o0[1], (U4{100, 0, 0, 0}));
  EXPECT_EQ(outcome.o0[2], (U4{0, 100, 0, 0}));
  EXPECT_EQ(runIndexed(program, Bindings{}, 64, 100).status, RunStatus::BudgetExceeded);
}

// Straight-line code without control flow is charged too: a program of 3
// instructions (two movs and endmain) fits a budget of 3, not of 2.
TEST(Budget, StraightLineCodeIsCounted) {
  const Program program = assembleOrFail(programText(kDeclarations, "mov r0, l1\nmov o0, r0\n"));
  EXPECT_EQ(runIndexed(program, Bindings{}, 4, 3).status, RunStatus::Ok);
  EXPECT_EQ(runIndexed(program, Bindings{}, 4, 2).status, RunStatus::BudgetExceeded);
}

}  // namespace
}  // namespace brook::il::iltest
