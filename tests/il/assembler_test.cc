// The assembler: what it accepts and how it decodes it, and the position and
// message of each kind of error it reports.
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/il/assembler.h"
#include "tests/il/il_test_programs.h"
#include "tests/il/il_test_support.h"

namespace brook::il::iltest {
namespace {

// The executor runs programs unchecked, so a Program can only be what
// assemble() made: no other code can build one, from scratch or from a
// draft, or change one it holds.
static_assert(!std::is_default_constructible_v<Program> && !std::is_constructible_v<Program, ProgramDraft>);
static_assert(!std::is_copy_assignable_v<Program> && !std::is_move_assignable_v<Program>);
// The three fields checked here are const members, so code that holds a Program cannot alter its
// instructions, or the counts that go with them, after assembly.
static_assert(std::is_const_v<decltype(Program::code)> && std::is_const_v<decltype(Program::tempCount)> &&
              std::is_const_v<decltype(Program::controlDepth)>);

// Declares l0, o0 (all components) and v0.xy; code starts on line 5.
constexpr std::string_view kPrelude =
    "il_ps_2_0\n"
    "dcl_literal l0, 0, 0, 0, 0\n"
    "dcl_output_usage(generic) o0.xyzw\n"
    "dcl_input_position_interp(linear_noperspective) v0.xy__\n";

std::string withPrelude(std::string_view code) { return std::string(kPrelude) + std::string(code); }

// The line must bring its own newline, since the copies are joined as they are; a count of 0 gives
// an empty string.
std::string repeated(std::string_view line, size_t count) {
  std::string out;
  for (size_t k = 0; k < count; ++k) out += line;
  return out;
}

// main calls func 0; func k calls func k+1 from inside `depth` nested ifs.
std::string callChain(size_t functions, size_t depth) {
  std::string text = "il_ps_2_0\ndcl_literal l0, 1, 1, 1, 1\ncall 0\nendmain\n";
  for (size_t k = 0; k < functions; ++k) {
    text += "func " + std::to_string(k) + "\n" + repeated("if_logicalnz l0.x\n", depth);
    // The last function calls nothing: a call to the next number would fail as a call to an
    // undefined function before the depth could matter.
    if (k + 1 < functions) text += "call " + std::to_string(k + 1) + "\n";
    // All the ifs are closed before ret, because a ret inside an open block is rejected.
    text += repeated("endif\n", depth) + "ret\n";
  }
  return text + "end\n";
}

TEST(AssemblerAccepts, ProgramsInEveryWrittenForm) {
  // Several entries stand right at a limit whose other side is tested below: 64 nested loops pass
  // and 65 fail, function 65535 passes and 70000 fails. The sixth shows that only the components a
  // mask writes are checked against the declaration: r0.xy takes y and x of v0.yxzw, so z and w,
  // which the prelude does not declare, do no harm. Functions may come in any number order and
  // need not be called.
  const std::vector<std::string> programs = {
      "il_ps_2_0\nendmain\nend\n",
      "il_ps_2_0\nendmain\nend",  // no final newline
      "; leading comment\n\nil_ps_2_0 ; header\r\n  // a comment line\n\tendmain\r\nend // done\n",
      "il_ps_2_0\nendmain ; caf\xC3\xA9 \x01 bytes in comments are fine\nend\n",
      "il_ps_2_0\ndcl_resource_id(3)_type( 2d , unnorm )_fmtx(uint)_fmtw(float)\nendmain\nend\n",
      withPrelude("mov r0.xy, v0.yxzw\nmov o0.x___, r0\nmov o0._y, -r0.y\nendmain\nend\n"),
      withPrelude(repeated("whileloop\n", 64) + repeated("endloop\n", 64) + "endmain\nend\n"),
      withPrelude("if_logicalz l0\nelse\nendif\nendmain\nfunc 65535\nret\nfunc 0\nret\nend\n"),
      callChain(16, 63),  // 1 + 15 * 64 + 63 = 1024 control entries: exactly the limit
  };
  // The program is printed with the message, as the entries have no names to tell them apart.
  for (const std::string& text : programs) {
    const Result<Program> result = assemble(text);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message()) << "\n--- program ---\n" << text;
  }
  for (std::string_view text : kTestPrograms) EXPECT_TRUE(assemble(text).ok()) << text;
}

// The numbers expected here belong to the text of kShapeProgram, so a change to that program has
// to be matched here.
TEST(AssemblerDecodes, DeclarationsTargetsAndDerivedFields) {
  const Program p = assembleOrFail(kShapeProgram);
  EXPECT_EQ(p.constantCount, 2u);
  // Masks hold one bit per component, x being bit 0 and w bit 3: 0x3 is x and y, 0xF is all four.
  EXPECT_EQ(p.inputMask, 0x3);
  EXPECT_EQ(p.outputMask, 0xF);
  ASSERT_EQ(p.resources.size(), 2u);
  // Resources are stored as a list, so an entry's place and its id are separate things and the id
  // is checked as well.
  EXPECT_EQ(p.resources[1].id, 1u);
  EXPECT_EQ(p.resources[1].formats[3], ComponentFormat::Float);
  // Literals, unlike resources, are indexed by register number: l12 is entry 12, and the
  // undeclared l11 keeps an entry that says so.
  EXPECT_TRUE(p.literalDeclared[12] && !p.literalDeclared[11]);
  EXPECT_EQ(p.literalValues[5], (U4{0x80000000, 0x80000000, 0x80000000, 0x80000000}));
  EXPECT_TRUE(p.usesInput);
  EXPECT_EQ(p.tempCount, 11u);
  EXPECT_EQ(p.controlDepth, 2u);  // the call frame plus one block inside func 1

  // Finds the first instruction with the opcode, so the target checks below hold only while the
  // first if, else and endif in the program belong together, and likewise the first loop, its
  // break and its endloop.
  auto indexOf = [&](Opcode op) {
    for (uint32_t k = 0; k < p.code.size(); ++k) {
      if (p.code[k].op == op) return k;
    }
    // A fatal assertion cannot be used in a lambda that returns a value, so a missing opcode is
    // recorded as a failure and the search gives index 0. The suffix in 0u matters, since both
    // returns must deduce the same type.
    ADD_FAILURE() << "missing opcode";
    return 0u;
  };
  const uint32_t func = indexOf(Opcode::Func);
  // Fatal, because the next lines read the first element.
  ASSERT_EQ(p.functions.size(), 1u);
  EXPECT_EQ(p.functions[0].id, 1u);
  EXPECT_EQ(p.functions[0].funcIndex, func);
  // A call's target is the index of the Func instruction in the code, not the function number
  // written in the source.
  EXPECT_EQ(p.code[indexOf(Opcode::Call)].target, func);
  // Each target is the index of the matching instruction itself, not of the one after it. An if
  // with an else points to the else, the else to its endif, and a loop's two ends point to each
  // other, while a break points to the endloop.
  EXPECT_EQ(p.code[indexOf(Opcode::IfLogicalNz)].target, indexOf(Opcode::Else));
  EXPECT_EQ(p.code[indexOf(Opcode::Else)].target, indexOf(Opcode::EndIf));
  EXPECT_EQ(p.code[indexOf(Opcode::WhileLoop)].target, indexOf(Opcode::EndLoop));
  EXPECT_EQ(p.code[indexOf(Opcode::EndLoop)].target, indexOf(Opcode::WhileLoop));
  EXPECT_EQ(p.code[indexOf(Opcode::BreakLogicalNz)].target, indexOf(Opcode::EndLoop));
  // The closing end is kept as an instruction, so the code has a last entry to stop on.
  EXPECT_EQ(p.code.back().op, Opcode::End);

  // The operands are compared whole: register file, index, then mask for a destination, or swizzle
  // and negate bits for a source. The swizzle {0, 1, 0, 0} reads x, y, x, x, and the negate value
  // 0xF flips the sign of all four components.
  const Instruction& add = p.code[indexOf(Opcode::Add)];
  EXPECT_EQ(add.dst, (DstOperand{RegFile::Temp, 3, 0x3}));
  EXPECT_EQ(add.src[0], (SrcOperand{RegFile::Temp, 0, {0, 1, 0, 0}, 0}));
  EXPECT_EQ(add.src[1], (SrcOperand{RegFile::Literal, 12, {0, 0, 0, 0}, 0xF}));
  const Instruction& sample = p.code[indexOf(Opcode::SampleResource)];
  EXPECT_EQ(sample.id, 0u);
  EXPECT_EQ(p.code[1].src[0], (SrcOperand{RegFile::Constant, 0, {0, 0, 0, 0}, 0}));
}

// The way a value is written decides its bits. Without a point or exponent it is an integer from
// -2147483648 to 4294967295, so -2 becomes 0xFFFFFFFE; with one it is a float, so -0.0 becomes
// 0x80000000, the sign bit alone, the same word as the integer -2147483648. The hex prefix may
// have a capital X.
TEST(AssemblerDecodes, LiteralValueForms) {
  const Program p = assembleOrFail(
      "il_ps_2_0\n"
      "dcl_literal l7, 0x3f800000, 1.5, -2, 4294967295\n"
      "dcl_literal l8, -2147483648, 0X0, -0.0, 2.5e-1\n"
      "endmain\nend\n");
  EXPECT_EQ(p.literalValues[7], (U4{0x3F800000, f(1.5f), 0xFFFFFFFE, 0xFFFFFFFF}));
  EXPECT_EQ(p.literalValues[8], (U4{0x80000000, 0, 0x80000000, f(0.25f)}));
}

// One mov operand pair and its decoded form. The mask and negate fields hold one bit per component
// from x at bit 0, and each swizzle entry is the number of the source component read at that
// position.
struct OperandCase {
  const char* dst;
  const char* src;
  uint8_t mask;
  std::array<uint8_t, 4> swizzle;
  uint8_t negate;
};

TEST(AssemblerDecodes, MasksSwizzlesAndNegation) {
  // A short swizzle repeats its last letter: r2.xy gives {0, 1, 1, 1} and r2.zzx gives {2, 2, 0,
  // 0}. The mask does not shift it, so r1.yw with r2.zzx writes y from z and w from x. A leading
  // minus negates all four components, whereas _neg(xw) sets bits 0 and 3, which is 0x9.
  const OperandCase cases[] = {
      {"r1", "r2", 0xF, {0, 1, 2, 3}, 0},           {"r1.x", "r2.x", 0x1, {0, 0, 0, 0}, 0},
      {"r1.y", "r2.xy", 0x2, {0, 1, 1, 1}, 0},      {"r1.xz", "r2.wzyx", 0x5, {3, 2, 1, 0}, 0},
      {"r1._y__", "-r2.y", 0x2, {1, 1, 1, 1}, 0xF}, {"r1.x_z", "r2.xy_neg(y)", 0x5, {0, 1, 1, 1}, 0x2},
      {"r1.__zw", "r2_neg(xw)", 0xC, {0, 1, 2, 3}, 0x9}, {"r1.yw", "r2.zzx_neg(x_z_)", 0xA, {2, 2, 0, 0}, 0x5},
      {"r1.xyzw", "r2.xyzw", 0xF, {0, 1, 2, 3}, 0},
  };
  for (const OperandCase& c : cases) {
    // Only temporaries are used, as they need no declaration; the mov is therefore instruction 0.
    const std::string text =
        "il_ps_2_0\nmov " + std::string(c.dst) + ", " + std::string(c.src) + "\nendmain\nend\n";
    const Program p = assembleOrFail(text);
    ASSERT_FALSE(p.code.empty()) << text;
    EXPECT_EQ(p.code[0].dst.mask, c.mask) << c.dst;
    EXPECT_EQ(p.code[0].src[0].swizzle, c.swizzle) << c.src;
    EXPECT_EQ(p.code[0].src[0].negate, c.negate) << c.src;
  }
}

// A text that must be refused, and where. Lines and columns count from 1, and the fragment need
// only occur somewhere in the message. The text is a std::string so that it can hold a zero byte.
struct BadProgram {
  const char* name;
  std::string text;
  int line;
  int column;
  const char* fragment;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadProgram. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const BadProgram& bad, std::ostream* os) { *os << bad.name; }

class AssemblerRejects : public ::testing::TestWithParam<BadProgram> {};

// Checks the position twice, in the error's fields and in the text of the message, so the two
// cannot drift apart.
TEST_P(AssemblerRejects, WithPositionAndMessage) {
  const BadProgram& bad = GetParam();
  const Result<Program> result = assemble(bad.text);
  // Fatal, because there is no error to read from a result that succeeded.
  ASSERT_FALSE(result.ok()) << "accepted:\n" << bad.text;
  const Error& error = result.error();
  EXPECT_EQ(error.line, bad.line) << error.message();
  EXPECT_EQ(error.column, bad.column) << error.message();
  EXPECT_NE(error.message().find(bad.fragment), std::string::npos) << error.message();
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // message begins with the position prefix.
  EXPECT_EQ(error.message().rfind("line " + std::to_string(error.line) + ", column " +
                                      std::to_string(error.column) + ": ", 0),
            0u)
      << error.message();
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within its array.
std::string caseName(const ::testing::TestParamInfo<BadProgram>& param) { return param.param.name; }

std::string inMain(std::string_view code) { return withPrelude(std::string(code) + "endmain\nend\n"); }

const BadProgram kHeaderAndLayout[] = {
    {"EmptyText", "", 1, 1, "missing 'il_ps_2_0' header"},
    {"WrongHeader", "il_vs_2_0\nendmain\nend\n", 1, 1, "expected 'il_ps_2_0' header, found 'il_vs_2_0'"},
    {"HeaderNotFirst", "mov r0, r1\nil_ps_2_0\n", 1, 1, "expected 'il_ps_2_0' header"},
    {"HeaderWithOperand", "il_ps_2_0 x\nendmain\nend\n", 1, 1, "expected 'il_ps_2_0' header"},
    {"MissingEnd", withPrelude("endmain\n"), 6, 1, "missing 'end'"},
    {"MissingEndmain", withPrelude("mov r0, l0\nend\n"), 6, 1, "missing 'endmain' before 'end'"},
    {"InstructionAfterEnd", withPrelude("endmain\nend\nmov r0, l0\n"), 7, 1, "'mov' after 'end'"},
    {"SecondEnd", withPrelude("endmain\nend\n\n  end\n"), 8, 3, "'end' after 'end'"},
    {"InstructionBetweenFunctions", withPrelude("endmain\nmov r0, l0\nend\n"), 6, 1,
     "'mov' outside the main part and outside any function"},
    {"FuncBeforeEndmain", withPrelude("func 1\nret\nendmain\nend\n"), 5, 1, "'func' before 'endmain'"},
    {"FuncWithoutRet", withPrelude("endmain\nfunc 1\nmov r0, l0\nend\n"), 8, 1,
     "missing 'ret' of function 1 before 'end'"},
    {"FuncInsideFunc", withPrelude("endmain\nfunc 1\nfunc 2\nret\nend\n"), 7, 1,
     "'func' inside function 1 (missing 'ret')"},
    {"RetInMain", inMain("ret\n"), 5, 1, "'ret' outside a function"},
    {"SecondEndmain", withPrelude("endmain\nendmain\nend\n"), 6, 1, "'endmain' after the main part has ended"},
    {"DeclarationAfterInstruction", inMain("mov r0, l0\ndcl_literal l1, 0, 0, 0, 0\n"), 6, 1,
     "declaration 'dcl_literal' after the first instruction"},
    {"TooManyInstructions", inMain(repeated("mov r0, l0\n", 65537)), 5 + 65536, 1,
     "more than 65536 instructions"},
};

// The zero byte case gives its length, 12, because a plain C string would stop at that byte. A
// wrong number of operands is reported at the instruction, but a missing operand at the place
// where it should start: column 8 for "mov r0,", one past the text, and column 10, the second
// comma, for "iadd r0, , r1". An overlong line is reported at column 4097, the first character too
// many. A bad resource id points to its parenthesis, a bad sampler id to the word sampler.
const BadProgram kCharactersAndTokens[] = {
    {"NulByte", inMain(std::string("mov r0,\0 l0\n", 12)), 5, 8, "invalid character '\\x00'"},
    {"NonAsciiByte", inMain("mov r0, l0 \xC3\xA9\n"), 5, 12, "invalid character '\\xC3'"},
    {"LineTooLong", inMain("mov r0, " + std::string(5000, ' ') + "l0\n"), 5, 4097, "longer than 4096 characters"},
    {"UnknownInstruction", inMain("  iaddd r0, r1, r2\n"), 5, 3, "unknown instruction 'iaddd'"},
    {"KeywordsAreCaseSensitive", inMain("MOV r0, l0\n"), 5, 1, "unknown instruction 'MOV'"},
    {"UnknownDeclaration", inMain("dcl_foo r0\n"), 5, 1, "unknown declaration 'dcl_foo'"},
    {"TooFewOperands", inMain("iadd r0, r1\n"), 5, 1, "'iadd' takes 3 operands, found 2"},
    {"TooManyOperands", inMain("endif r0\n"), 5, 1, "'endif' takes 0 operands, found 1"},
    {"TrailingComma", inMain("mov r0,\n"), 5, 8, "missing operand"},
    {"EmptyOperand", inMain("iadd r0, , r1\n"), 5, 10, "missing operand"},
    {"OperandsWithoutComma", inMain("mov r0 r1\n"), 5, 7, "operands must be separated by ','"},
    {"SuffixOnPlainInstruction", inMain("mov(1) r0, l0\n"), 5, 4, "unexpected suffix on 'mov'"},
    {"UnclosedParenthesis", inMain("sample_resource(0 r0, l0\n"), 5, 16, "unclosed '('"},
    {"SampleWithoutSampler", inMain("sample_resource(0) r0, l0\n"), 5, 1, "expected 'sample_resource(N)_sampler(M)'"},
    {"ResourceIdOutOfRange", inMain("sample_resource(200)_sampler(0) r0, l0\n"), 5, 16, "resource id '200'"},
    {"SamplerIdOutOfRange", inMain("sample_resource(0)_sampler(16) r0, l0\n"), 5, 20, "sampler id '16'"},
    {"FunctionNumberTooLarge", inMain("call 70000\n"), 5, 6, "function number '70000' must be 0 .. 65535"},
    {"FunctionNumberNotANumber", inMain("call one\n"), 5, 6, "function number 'one'"},
};

// Most cases lean on what the prelude declares: l0, all of o0, only x and y of v0, and neither cb0
// nor a resource. So "mov r0.xyz, v0" fails for z alone. Mask letters must keep the order x, y, z,
// w, and an underscore holds a place, which makes the x in ._x__ wrong; swizzle letters may come
// in any order and repeat. A cb0 of size 2 has entries 0 and 1, so cb0[2] is the first one beyond
// it. An index too long for any integer type must still be called out of range.
const BadProgram kOperands[] = {
    {"NotARegister", inMain("mov x0, l0\n"), 5, 5, "expected a register, found 'x0'"},
    {"MissingRegisterNumber", inMain("mov r, l0\n"), 5, 5, "missing register number"},
    {"TempOutOfRange", inMain("mov r256, l0\n"), 5, 5, "temporary register 'r256' is out of range"},
    {"HugeIndex", inMain("mov r0, r99999999999999999999999999\n"), 5, 9, "is out of range"},
    {"LiteralOutOfRange", inMain("mov r0, l256\n"), 5, 9, "literal 'l256' is out of range"},
    {"UndeclaredLiteral", inMain("mov r0, l3\n"), 5, 9, "literal 'l3' is not declared"},
    {"OtherInputRegister", inMain("mov r0, v1\n"), 5, 9, "unknown input register 'v1'"},
    {"OtherOutputRegister", inMain("mov o1, l0\n"), 5, 5, "unknown output register 'o1'"},
    {"OtherConstantBuffer", inMain("mov r0, cb1[0]\n"), 5, 9, "unknown constant buffer 'cb1'"},
    {"ConstantWithoutIndex", inMain("mov r0, cb0.x\n"), 5, 12, "expected '[' after 'cb0'"},
    {"ConstantWithoutDeclaration", inMain("mov r0, cb0[0]\n"), 5, 9, "cb0 is not declared"},
    {"ConstantBeyondDeclaredSize", inMain("dcl_cb cb0[2]\nmov r0, cb0[2].x\n"), 6, 9,
     "'cb0[2].x' is beyond the declared cb0 size 2"},
    {"UndeclaredInput", "il_ps_2_0\nmov r0, v0.x\nendmain\nend\n", 2, 9, "v0 is not declared"},
    {"UndeclaredInputComponent", inMain("mov r0.xyz, v0\n"), 5, 13, "component v0.z is not declared"},
    {"UndeclaredInputComponentViaSwizzle", inMain("mov r0.x, v0.w\n"), 5, 11, "component v0.w is not declared"},
    {"UndeclaredOutput", "il_ps_2_0\nmov o0, r0\nendmain\nend\n", 2, 5, "o0 is not declared"},
    {"UndeclaredOutputComponent",
     "il_ps_2_0\ndcl_output_usage(generic) o0.xy\nmov o0.xyz, r0\nendmain\nend\n", 3, 5,
     "component o0.z is not declared"},
    {"WriteToLiteral", inMain("mov l0, r0\n"), 5, 5, "cannot write to 'l0'"},
    {"WriteToInput", inMain("mov v0.x, r0\n"), 5, 5, "cannot write to 'v0.x'"},
    {"ReadFromOutput", inMain("mov r0, o0\n"), 5, 9, "cannot read from output 'o0'"},
    {"NegatedDestination", inMain("mov -r0, l0\n"), 5, 5, "a destination cannot be negated"},
    {"BadMaskLetter", inMain("mov r0.xq__, l0\n"), 5, 9, "invalid mask component 'q'"},
    {"MaskLetterOutOfPosition", inMain("mov r0._x__, l0\n"), 5, 9, "mask component 'x' is out of position"},
    {"MaskLettersOutOfOrder", inMain("mov r0.yx, l0\n"), 5, 9, "mask component 'x' is out of order"},
    {"MaskRepeatsALetter", inMain("mov r0.xx, l0\n"), 5, 9, "mask component 'x' is out of order"},
    {"MaskTooLong", inMain("mov r0.xyzwx, l0\n"), 5, 8, "has more than four components"},
    {"MaskSelectsNothing", inMain("mov r0.____, l0\n"), 5, 8, "selects no component"},
    {"MissingMaskAfterDot", inMain("mov r0., l0\n"), 5, 8, "empty component list"},
    {"BadSwizzleLetter", inMain("mov r0, l0.xq\n"), 5, 13, "invalid swizzle component 'q'"},
    {"SwizzleTooLong", inMain("mov r0, l0.xyzwx\n"), 5, 12, "has more than four components"},
    {"MissingSwizzleAfterDot", inMain("mov r0, l0.\n"), 5, 12, "missing swizzle after '.'"},
    {"NegationGivenTwice", inMain("mov r0, -l0.x_neg(x)\n"), 5, 14, "negation is given twice"},
    {"UnknownSourceModifier", inMain("mov r0, l0.x_abs\n"), 5, 13, "unexpected '_abs' after source register"},
    {"BadNegateList", inMain("mov r0, l0_neg(q)\n"), 5, 16, "invalid mask component 'q'"},
    {"UnclosedNegateList", inMain("mov r0, l0_neg(x\n"), 5, 11, "unexpected '_neg(x'"},
    {"SampleUndeclaredResource", inMain("sample_resource(0)_sampler(0) r0, l0\n"), 5, 1, "resource 0 is not declared"},
};

// These follow the prelude, so l0 and v0 are taken already: the duplicate cases rely on that, and
// the value cases declare l1 instead. The bad numbers lie one past a limit where they can,
// 4294967296 above and -2147483649 below, and the column moves by three with each "0, " before
// them: 17, 20, 23, 26. Component formats may leave letters out but not go back, so fmtx after
// fmty is refused.
const BadProgram kDeclarations[] = {
    {"LiteralDeclaredTwice", inMain("dcl_literal l0, 1, 1, 1, 1\n"), 5, 13, "literal 'l0' is declared twice"},
    {"LiteralNeedsFourValues", inMain("dcl_literal l1, 1, 1, 1\n"), 5, 1, "'dcl_literal' takes 5 operands, found 4"},
    {"LiteralNameIsNotALiteral", inMain("dcl_literal r1, 1, 1, 1, 1\n"), 5, 13, "expected a literal such as 'l0'"},
    {"HexTooWide", inMain("dcl_literal l1, 0x123456789, 0, 0, 0\n"), 5, 17, "invalid literal value '0x123456789'"},
    {"DecimalTooLarge", inMain("dcl_literal l1, 0, 4294967296, 0, 0\n"), 5, 20, "invalid literal value '4294967296'"},
    {"NegativeTooSmall", inMain("dcl_literal l1, 0, 0, -2147483649, 0\n"), 5, 23, "invalid literal value"},
    {"FloatOutOfRange", inMain("dcl_literal l1, 0, 0, 0, 1e99\n"), 5, 26, "invalid literal value '1e99'"},
    {"NotANumber", inMain("dcl_literal l1, abc, 0, 0, 0\n"), 5, 17, "invalid literal value 'abc'"},
    {"ConstantBufferSizeZero", inMain("dcl_cb cb0[0]\n"), 5, 8, "must be 1 .. 4096"},
    {"ConstantBufferTooLarge", inMain("dcl_cb cb0[4097]\n"), 5, 8, "must be 1 .. 4096"},
    {"ConstantBufferDeclaredTwice", inMain("dcl_cb cb0[1]\ndcl_cb cb0[2]\n"), 6, 1, "cb0 is declared twice"},
    {"InputDeclaredTwice", inMain("dcl_input_position_interp(linear_noperspective) v0.x\n"), 5, 1,
     "v0 is declared twice"},
    {"InputInterpolationMode", inMain("dcl_input_position_interp(constant) v0.xy\n"), 5, 26,
     "mode 'constant' (only linear_noperspective)"},
    {"OutputUsage", inMain("dcl_output_usage(color) o0\n"), 5, 17, "mode 'color' (only generic)"},
    {"OutputDeclaresInput", "il_ps_2_0\ndcl_output_usage(generic) v0\nendmain\nend\n", 2, 27,
     "'dcl_output_usage(generic)' cannot declare 'v0'"},
    {"ResourceType", inMain("dcl_resource_id(0)_type(2d,norm)\n"), 5, 20, "unsupported resource type '2d,norm'"},
    {"ResourceWithoutType", inMain("dcl_resource_id(0)\n"), 5, 1, "expected 'dcl_resource_id(N)_type(2d,unnorm)...'"},
    {"ResourceFormat", inMain("dcl_resource_id(0)_type(2d,unnorm)_fmtx(half)\n"), 5, 36, "unknown component format 'half'"},
    {"ResourceFormatOrder", inMain("dcl_resource_id(0)_type(2d,unnorm)_fmty(float)_fmtx(float)\n"), 5, 48,
     "unexpected resource attribute 'fmtx'"},
    {"ResourceDeclaredTwice", inMain("dcl_resource_id(2)_type(2d,unnorm)\ndcl_resource_id(2)_type(2d,unnorm)\n"), 6,
     16, "resource '2' is declared twice"},
};

const BadProgram kControlFlow[] = {
    {"IfOpenAtEndmain", inMain("if_logicalnz l0.x\n"), 6, 1, "'endmain' before the 'if_logicalnz' on line 5 is closed"},
    {"LoopOpenAtRet", withPrelude("endmain\nfunc 1\nwhileloop\nret\nendloop\nend\n"), 8, 1,
     "'ret' before the 'whileloop' on line 7 is closed"},
    {"EndifWithoutIf", inMain("endif\n"), 5, 1, "'endif' without an open 'if'"},
    {"ElseWithoutIf", inMain("whileloop\nelse\n"), 6, 1, "'else' without an open 'if'"},
    {"SecondElse", inMain("if_logicalz l0.x\nelse\nelse\nendif\n"), 7, 1, "second 'else' for the 'if' on line 5"},
    {"EndloopWithoutLoop", inMain("endloop\n"), 5, 1, "'endloop' without an open 'whileloop'"},
    {"EndloopClosesIf", inMain("whileloop\nif_logicalnz l0.x\nendloop\nendif\n"), 7, 1,
     "'endloop' cannot close the 'if_logicalnz' on line 6"},
    {"EndifClosesLoop", inMain("if_logicalnz l0.x\nwhileloop\nendif\n"), 7, 1,
     "'endif' cannot close the 'whileloop' on line 6"},
    {"BreakOutsideLoop", inMain("break_logicalz l0.x\n"), 5, 1, "'break_logicalz' outside a 'whileloop'"},
    {"BreakInIfOutsideLoop", inMain("if_logicalnz l0.x\n  break_logicalnz l0.x\nendif\n"), 6, 3,
     "'break_logicalnz' outside a 'whileloop'"},
    {"BreakInFunctionCalledFromLoop",
     withPrelude("whileloop\ncall 1\nbreak_logicalnz l0.x\nendloop\nendmain\nfunc 1\nbreak_logicalnz l0.x\nret\nend\n"),
     11, 1, "outside a 'whileloop'"},
    {"NestingTooDeep", inMain(repeated("whileloop\n", 65) + repeated("endloop\n", 65)), 69, 1,
     "blocks nested deeper than 64 levels"},
    {"CallToUndefinedFunction", inMain("call 7\n"), 5, 6, "call to undefined function 7"},
    {"FunctionDefinedTwice", withPrelude("endmain\nfunc 1\nret\nfunc 1\nret\nend\n"), 8, 6,
     "function 1 is defined twice (first on line 6)"},
    {"DirectRecursion", withPrelude("call 1\nendmain\nfunc 1\ncall 1\nret\nend\n"), 8, 1,
     "recursive call to function 1"},
    {"IndirectRecursion",
     withPrelude("call 1\nendmain\nfunc 1\ncall 2\nret\nfunc 2\ncall 3\nret\nfunc 3\ncall 1\nret\nend\n"), 14, 1,
     "recursive call to function 1"},
    {"RecursionNotReachedFromMain", withPrelude("endmain\nfunc 1\ncall 2\nret\nfunc 2\ncall 1\nret\nend\n"), 10, 1,
     "recursive call to function 1"},
    {"CallsNestTooDeep", callChain(17, 63), 69, 1, "calls nest blocks deeper than 1024 levels"},
};

// An array of cases runs only if it has a line like these. The first argument starts the test's
// name, as in HeaderAndLayout/AssemblerRejects.WithPositionAndMessage/EmptyText, so it must differ
// for each array, and two arrays may then use the same case name.
INSTANTIATE_TEST_SUITE_P(HeaderAndLayout, AssemblerRejects, ::testing::ValuesIn(kHeaderAndLayout), caseName);
INSTANTIATE_TEST_SUITE_P(CharactersAndTokens, AssemblerRejects, ::testing::ValuesIn(kCharactersAndTokens), caseName);
INSTANTIATE_TEST_SUITE_P(Operands, AssemblerRejects, ::testing::ValuesIn(kOperands), caseName);
INSTANTIATE_TEST_SUITE_P(Declarations, AssemblerRejects, ::testing::ValuesIn(kDeclarations), caseName);
INSTANTIATE_TEST_SUITE_P(ControlFlow, AssemblerRejects, ::testing::ValuesIn(kControlFlow), caseName);

}  // namespace
}  // namespace brook::il::iltest
