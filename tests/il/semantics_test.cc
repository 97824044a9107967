// Instruction semantics, one table row per behaviour. Each row's body runs
// with r0, r1, r2 preloaded from its inputs a, b, c and stores r3 into o0, so
// sources are read from registers (a second table reads them as literals).
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "tests/il/il_test_support.h"

namespace brook::il::iltest {
namespace {

// Turns each table row into a whole IL program, runs it and compares the four result words bit for
// bit. Inputs and results are 32-bit patterns, with f() and i() supplying the bits of floats and
// negative integers, so -0 differs from 0 and a NaN can be compared. One parameterized test serves
// three tables: integer instructions, float instructions and operand modifiers. A separate test at
// the end reads literals and constants directly as operands.
constexpr uint32_t kTrue = 0xFFFFFFFFu;
constexpr uint32_t kMin = 0x80000000u;  // INT32_MIN
constexpr uint32_t kMax = 0x7FFFFFFFu;  // INT32_MAX
const uint32_t kNaN = f(std::numeric_limits<float>::quiet_NaN());
// Being bit patterns, these take a sign flip by XOR: kInf ^ 0x80000000u is minus infinity.
const uint32_t kInf = f(std::numeric_limits<float>::infinity());

U4 all(uint32_t v) { return {v, v, v, v}; }

// Inputs a row leaves as {} are zero. Components of r3 that the body never writes are expected to
// be 0, as in the w lane of the Bitwise row.
struct SemanticsCase {
  const char* name;
  const char* body;  // may read r0, r1, r2; its result is r3
  U4 a, b, c;
  U4 expected;
};

// The inputs become l0, l1 and l2, and a body may name them directly, as ShiftsByLiteralCounts
// does; renumbering them would break that row. Bodies carry no final newline because one is added
// here.
std::string programFor(const SemanticsCase& row) {
  return programText(literalLine(0, row.a) + literalLine(1, row.b) + literalLine(2, row.c) +
                         "dcl_output_usage(generic) o0.xyzw\n",
                     std::string("mov r0, l0\nmov r1, l1\nmov r2, l2\n") + row.body + "\nmov o0, r3\n");
}

class SemanticsTest : public ::testing::TestWithParam<SemanticsCase> {};

TEST_P(SemanticsTest, ComputesTheExpectedLanes) {
  const SemanticsCase& row = GetParam();
  const Program program = assembleOrFail(programFor(row));
  // Three elements, so the result must not depend on the lane.
  const RunOutcome outcome = runIndexed(program, Bindings{}, 3);
  ASSERT_EQ(outcome.status, RunStatus::Ok);
  for (const U4& o0 : outcome.o0) {
    EXPECT_EQ(o0, row.expected) << std::hex << "got " << o0[0] << " " << o0[1] << " " << o0[2] << " " << o0[3]
                                << ", expected " << row.expected[0] << " " << row.expected[1] << " "
                                << row.expected[2] << " " << row.expected[3];
  }
}

// Arithmetic wraps modulo 2^32: 0x10000 * 0x10000 leaves 0, and negating INT32_MIN gives it back.
// udiv by 0 yields 0xFFFFFFFF, even for 0 / 0. Shifts use count & 31, so 33 shifts by 1, and -31
// (0xFFFFFFE1) also shifts by 1, turning 3 into 6. Comparisons yield all ones or 0. cmov_logical
// tests the whole word, so 0x80000000 selects r1.
const SemanticsCase kIntegerCases[] = {
    {"IaddWraps", "iadd r3, r0, r1", {0xFFFFFFFF, kMax, 5, kMin}, {1, 1, i(-7), kMin}, {}, {0, kMin, i(-2), 0}},
    {"ImulKeepsLow32Bits", "imul r3, r0, r1", {0x10000, kMax, kMin, i(-3)}, {0x10000, 2, i(-1), 7}, {},
     {0, 0xFFFFFFFE, kMin, i(-21)}},
    {"InegateWraps", "inegate r3, r0", {kMin, 0, 1, kMax}, {}, {}, {kMin, 0, kTrue, kMin + 1}},
    {"SignedMaxMin", "imax r3.xy, r0, r1\nimin r3.zw, r0, r1", {kTrue, kMin, kTrue, kMin}, {1, kMax, 1, kMax}, {},
     {1, kMax, kTrue, kMin}},
    {"UnsignedMaxMin", "umax r3.xy, r0, r1\numin r3.zw, r0, r1", {kTrue, kMin, kTrue, kMin}, {1, kMax, 1, kMax}, {},
     {kTrue, kMin, 1, kMax}},
    {"ImaxOfIntMinAndItsNegation", "imax r3, r0, -r0", {kMin, i(-5), 5, 0}, {}, {}, {kMin, 5, 5, 0}},
    {"UdivIsUnsignedAndTotal", "udiv r3, r0, r1", {7, 0xFFFFFFFF, kMin, 0}, {2, 0, 2, 0}, {},
     {3, 0xFFFFFFFF, 0x40000000, 0xFFFFFFFF}},
    {"UdivByOne", "udiv r3, r0, r1", {0xFFFFFFFF, 0, 1, 9}, all(1), {}, {0xFFFFFFFF, 0, 1, 9}},
    {"Bitwise", "and r3.x, r0, r1\nior r3.y, r0, r1\nixor r3.z, r0, r1", all(0xF0F0), all(0xFF00), {},
     {0xF000, 0xFFF0, 0x0FF0, 0}},
    {"IshlUsesLow5BitsOfCount", "ishl r3, r0, r1", all(1), {0, 31, 32, 33}, {}, {1, kMin, 1, 2}},
    {"IshlNegativeCountIs31", "ishl r3, r0, r1", all(3), {i(-1), i(-31), 0xFFFFFFE0, 64}, {},
     {kMin, 6, 3, 3}},
    // Counts read from a literal take the executor's uniform-operand path.
    {"ShiftsByLiteralCounts", "ishl r3.xy, r0, l1\nushr r3.z, r0, l1\nishr r3.w, r2, l1", {1, 1, 8, 0},
     {32, 33, 35, 36}, all(kMin), {1, 2, 1, 0xF8000000}},
    {"UshrIsLogical", "ushr r3, r0, r1", all(kMin), {31, 32, 1, 33}, {}, {1, kMin, 0x40000000, 0x40000000}},
    {"IshrIsArithmetic", "ishr r3, r0, r1", {kMin, i(-8), 16, i(-1)}, {31, 1, 33, 31}, {},
     {kTrue, i(-4), 8, kTrue}},
    {"SignedComparisons", "ilt r3.x, r0, r1\nige r3.y, r0, r1\nieq r3.z, r0, r1\nine r3.w, r0, r1",
     all(kTrue), all(1), {}, {kTrue, 0, 0, kTrue}},
    {"CompareIntMinIntMax", "ilt r3.x, r0, r1\nige r3.y, r0, r1\nige r3.z, r1, r1\nieq r3.w, r0, r0",
     all(kMin), all(kMax), {}, {kTrue, 0, kTrue, kTrue}},
    {"CmovLogicalTestsNonZero", "cmov_logical r3, r0, r1, r2", {0, 1, kMin, kTrue}, all(10), all(20),
     {20, 10, 10, 10}},
};

// ftoi drops the fraction, gives 0 for NaN of either sign and saturates: 2^31 becomes INT32_MAX,
// while 2147483520, the largest float below it, converts exactly. For itof, 16777217 lies halfway
// between two floats and goes to the even 16777216; 16777219 goes up to 16777220 by the same rule.
const SemanticsCase kFloatCases[] = {
    {"AddAndMul", "add r3.xy, r0, r1\nmul r3.zw, r0, r1", {f(1.5f), f(-2.0f), f(1.5f), f(-2.0f)},
     {f(2.25f), f(0.5f), f(2.25f), f(0.5f)}, {}, {f(3.75f), f(-1.5f), f(3.375f), f(-1.0f)}},
    {"FtoiTruncatesTowardZero", "ftoi r3, r0", {f(2.75f), f(-1.5f), f(-0.5f), f(-0.0f)}, {}, {}, {2, i(-1), 0, 0}},
    {"FtoiNaNAndInfinities", "ftoi r3, r0", {kNaN, kInf, kInf ^ 0x80000000u, kNaN ^ 0x80000000u}, {}, {}, {0, kMax, kMin, 0}},
    {"FtoiSaturatesAtInt32Range", "ftoi r3, r0", {f(2147483648.0f), f(-2147483648.0f), f(-2147483904.0f),
     f(2147483520.0f)}, {}, {}, {kMax, kMin, kMin, 2147483520u}},
    {"ItofRoundsToNearestEven", "itof r3, r0", {16777217, 16777219, kMin, i(-1)}, {}, {},
     {f(16777216.0f), f(16777220.0f), f(-2147483648.0f), f(-1.0f)}},
};

// Negation follows the instruction: iadd takes the two's complement, while add and mov flip bit
// 31, so mov turns 5 into 0x80000005. In the alias row both sources must be read before r0 is
// written, or the result would be (2, 2) and not (2, 1). In the negate-list row r0.yxzw_neg(xz) is
// (-2, 1, -3, 4), which added to 100 gives 98, 101, 97, 104.
const SemanticsCase kOperandCases[] = {
    {"WriteMaskKeepsOtherComponents", "mov r3, l2\nmov r3.x_z_, r0", {1, 2, 3, 4}, {}, all(9), {1, 9, 3, 9}},
    {"ShortMaskNamesComponents", "mov r3.yw, r0", {1, 2, 3, 4}, {}, {}, {0, 2, 0, 4}},
    {"SwizzleReordersAndReplicates", "mov r3.xy, r0.wzyx\nmov r3.zw, r0.y", {1, 2, 3, 4}, {}, {},
     {4, 3, 2, 2}},
    {"ShortSwizzleRepeatsItsLastLetter", "mov r3, r0.zx", {1, 2, 3, 4}, {}, {}, {3, 1, 1, 1}},
    {"DestinationMayAliasASource", "mov r0.xy, r0.yx\nmov r3, r0", {1, 2, 3, 4}, {}, {}, {2, 1, 3, 4}},
    {"IntegerNegationIsTwosComplement", "iadd r3, r0, -r1", {5, 0, kMin, 0}, {3, kMin, 0, 1}, {},
     {2, kMin, kMin, kTrue}},
    {"FloatNegationFlipsTheSign", "add r3, r0, -r1", {f(5.0f), 0, f(1.0f), 0}, {f(3.0f), 0, f(-1.0f), kNaN}, {},
     {f(2.0f), 0, f(2.0f), kNaN ^ 0x80000000u}},
    {"MovNegationFlipsTheSignBit", "mov r3, -r0", {0, f(1.5f), kMin, 5}, {}, {},
     {kMin, f(-1.5f), 0, 5u | kMin}},
    {"NegateListAppliesAfterSwizzle", "iadd r3, r2, r0.yxzw_neg(xz)", {1, 2, 3, 4}, {}, all(100),
     {98, 101, 97, 104}},
    {"NegatedShiftCount", "ishl r3, r0, -r1", all(1), {1, 31, 0, 32}, {}, {kMin, 2, 1, 1}},
};

// GoogleTest needs these names to be unique within a table and made of letters, digits or
// underscores, so a row's name must be too.
std::string caseName(const ::testing::TestParamInfo<SemanticsCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Integer, SemanticsTest, ::testing::ValuesIn(kIntegerCases), caseName);
INSTANTIATE_TEST_SUITE_P(Float, SemanticsTest, ::testing::ValuesIn(kFloatCases), caseName);
INSTANTIATE_TEST_SUITE_P(Operands, SemanticsTest, ::testing::ValuesIn(kOperandCases), caseName);

// Literal and cb0 sources are broadcast to every lane and take the same
// swizzle and negate modifiers as registers.
TEST(UniformSources, LiteralsAndConstantsWithModifiers) {
  // The first iadd gives (40, 30, 20, 10) - (1, 2, 3, 4) = (39, 28, 17, 6). The second adds (1000,
  // -1000) to x and y only, so z and w keep 17 and 6.
  const Program program = assembleOrFail(programText(
      "dcl_literal l4, 10, 20, 30, 40\n"
      "dcl_cb cb0[3]\n"
      "dcl_output_usage(generic) o0.xyzw\n",
      "iadd r0, l4.wzyx, -cb0[2]\n"
      "iadd r0.xy, r0, cb0[1].x_neg(y)\n"
      "mov o0, r0\n"));
  // The size matches the declared cb0[3]. Entry 0 is not read by the program.
  const std::array<U4, 3> cb0 = {U4{0, 0, 0, 0}, U4{1000, 0, 0, 0}, U4{1, 2, 3, 4}};
  const RunOutcome outcome = runIndexed(program, Bindings{cb0, {}}, 4);
  ASSERT_EQ(outcome.status, RunStatus::Ok);
  for (const U4& o0 : outcome.o0) EXPECT_EQ(o0, (U4{39 + 1000, i(28 - 1000), 17, 6}));
}

}  // namespace
}  // namespace brook::il::iltest
