// Every row of the opcode table, run on every engine (engines.h) over pairs
// of awkward words, against the executor word for word. Each opcode gets
// programs in which it reads the words a and b of one pair per element
// (from a resource, so nothing is known before the run), and, for ALU
// opcodes, also literal and cb0 operands, which engines tend to handle on
// paths of their own (scalar operands, constant folding). Control
// instructions branch, loop, break and call on the words; sample_resource
// takes them as coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/il/opcodes.h"
#include "tests/il/awkward_words.h"
#include "tests/il/engines.h"
#include "tests/il/il_test_support.h"

namespace brook::il {
// Test names and failures show the opcode by its name.
void PrintTo(const OpcodeInfo& info, std::ostream* os) { *os << info.name; }
}  // namespace brook::il

namespace brook::il::iltest {
namespace {

constexpr uint32_t kWords = std::size(kAwkwardWords);

// Element k runs on the pair a = word i, b = word j, with k = i * kWords + j.
uint32_t wordA(size_t element) { return kAwkwardWords[element / kWords]; }
uint32_t wordB(size_t element) { return kAwkwardWords[element % kWords]; }
// A third word per j, for operations on two uniform operands.
uint32_t wordZ(size_t j) { return kAwkwardWords[(j * 7 + 3) % kWords]; }

bool isNaN(uint32_t word) { return (word & 0x7FFFFFFFu) > 0x7F800000u; }

// Puts a into r0.x, b into r1.x, a ^ b into r2.x and j into r7.x.
constexpr const char* kPrologue =
    "mov r8.x, v0.x\nmov r8.y, l100.x\nsample_resource(0)_sampler(0) r0.x, r8.xy\n"
    "mov r8.x, v0.y\nsample_resource(0)_sampler(0) r1.x, r8.xy\n"
    "ixor r2.x, r0.x, r1.x\nftoi r7.x, v0.y\n";

std::string declarations() {
  return "dcl_input_position_interp(linear_noperspective) v0.xy__\n"
         "dcl_output_usage(generic) o0.xyzw\n"
         "dcl_resource_id(0)_type(2d,unnorm)_fmtx(uint)\n"
         "dcl_resource_id(1)_type(2d,unnorm)_fmtx(uint)\n" +
         literalLine(100, {0x3F000000, 0x3F000000, 0, 0}) +
         literalLine(101, {0x11111111, 0x22222222, 0x33333333, 0x44444444}) + literalLine(102, {0, 1, 2, 3});
}

// Which words a component of an ALU program combines, for the one result
// an engine may choose freely: a float add or mul of two NaNs returns one
// of them made quiet, the executor's choice following its compiler's
// operand order.
enum class Pair { AB, BZ };

struct TestProgram {
  std::string name;
  std::string text;
  std::array<Pair, 4> pairs = {Pair::AB, Pair::AB, Pair::AB, Pair::AB};
};

struct OpcodeCase {
  std::vector<TestProgram> programs;
  bool eitherNaN = false;  // two NaN operands may give either NaN
};

std::string instruction(const OpcodeInfo& info, const std::string& dst, const std::vector<std::string>& sources) {
  std::string text = std::string(info.name) + " " + dst;
  for (int s = 0; s < info.srcCount; ++s) text += ", " + sources[static_cast<size_t>(s)];
  return text + "\n";
}

// o0 from registers: the plain operands, negated ones and swapped ones.
TestProgram registerOperands(const OpcodeInfo& info) {
  const std::vector<std::vector<std::string>> variants =
      info.srcCount == 1 ? std::vector<std::vector<std::string>>{{"r0.x"}, {"-r0.x"}, {"r1.x"}, {"-r1.x"}}
                         : std::vector<std::vector<std::string>>{{"r0.x", "r1.x", "r2.x"},
                                                                 {"-r0.x", "r1.x", "r2.x"},
                                                                 {"r0.x", "r1.x_neg(xyzw)", "r2.x"},
                                                                 {"r1.x", "r0.x", "r2.x"}};
  std::string main = kPrologue;
  for (size_t c = 0; c < 4; ++c) main += instruction(info, std::string("r3.") + "xyzw"[c], variants[c]);
  main += "mov o0, r3\n";
  return {"registers", programText(declarations(), main)};
}

// o0 from operands read by every lane alike, `u` standing for lN or cb0[N]
// with N = j (holding b, j and z): every j computes its results, the one
// for the element's own j is kept.
TestProgram uniformOperands(const OpcodeInfo& info, const std::string& name, const std::string& extraDeclarations,
                            std::string (*uniform)(size_t j)) {
  std::string main = kPrologue;
  for (size_t j = 0; j < kWords; ++j) {
    const std::string u = uniform(j);
    const std::string b = u + ".x", z = u + ".z";
    const std::vector<std::vector<std::string>> variants =
        info.srcCount == 1
            ? std::vector<std::vector<std::string>>{{b}, {"-" + b}, {z}, {"-" + z}}
            : std::vector<std::vector<std::string>>{{"r0.x", b, z}, {b, "r0.x", "r1.x"}, {b, z, "r0.x"},
                                                    {"r0.x", "-" + b, "r1.x"}};
    for (size_t c = 0; c < 4; ++c) main += instruction(info, std::string("r4.") + "xyzw"[c], variants[c]);
    main += "ieq r5.x, r7.x, " + u + ".y\ncmov_logical r3, r5.xxxx, r4, r3\n";
  }
  main += "mov o0, r3\n";
  TestProgram program{name, programText(declarations() + extraDeclarations, main)};
  // Unary opcodes read b or z; the others combine the pairs listed.
  program.pairs = info.srcCount == 1 ? std::array{Pair::AB, Pair::AB, Pair::BZ, Pair::BZ}
                                     : std::array{Pair::AB, Pair::AB, Pair::BZ, Pair::AB};
  return program;
}

std::string literalOperand(size_t j) { return "l" + std::to_string(j); }
std::string constantOperand(size_t j) { return "cb0[" + std::to_string(j) + "]"; }

OpcodeCase aluCase(const OpcodeInfo& info) {
  std::string literals;
  for (uint32_t j = 0; j < kWords; ++j) literals += literalLine(static_cast<int>(j), {kAwkwardWords[j], j, wordZ(j), 0});
  OpcodeCase c;
  c.programs.push_back(registerOperands(info));
  c.programs.push_back(uniformOperands(info, "literals", literals, literalOperand));
  c.programs.push_back(
      uniformOperands(info, "constants", "dcl_cb cb0[" + std::to_string(kWords) + "]\n", constantOperand));
  c.eitherNaN = info.op == Opcode::Add || info.op == Opcode::Mul;
  return c;
}

OpcodeCase oneProgram(const std::string& main, const std::string& functions = "") {
  return OpcodeCase{{TestProgram{"program", programText(declarations(), kPrologue + main, functions)}}};
}

// Nested ifs with and without else on a, b and a ^ b (a negated condition
// has the same zeroness).
OpcodeCase branchCase() {
  return oneProgram(
      "mov r3, l101.wwww\n"
      "if_logicalnz r0.x\n"
      "  mov r3.x, l101.x\n"
      "  if_logicalz r1.x\n"
      "    mov r3.y, l101.y\n"
      "  else\n"
      "    mov r3.y, l101.z\n"
      "    if_logicalnz r2.x\n"
      "      iadd r3.z, r3.z, l102.y\n"
      "    endif\n"
      "  endif\n"
      "else\n"
      "  mov r3.x, l101.y\n"
      "  if_logicalz -r1.x\n"
      "    mov r3.w, r1.x\n"
      "  endif\n"
      "endif\n"
      "mov o0, r3\n");
}

// Loops that break on a (in the second iteration, and from inside an if
// on a ^ b), on b, and after three iterations, around an inner loop
// bounded by b & 3.
OpcodeCase loopCase() {
  return oneProgram(
      "mov r4, l102.xxxx\n"
      "whileloop\n"
      "  iadd r4.x, r4.x, l102.y\n"
      "  ige r5.x, r4.x, l102.w\n"
      "  break_logicalnz r5.x\n"
      "  ieq r6.x, r4.x, l102.z\n"
      "  and r6.x, r6.x, r0.x\n"
      "  break_logicalnz r6.x\n"
      "  if_logicalnz r2.x\n"
      "    break_logicalz r0.x\n"
      "    iadd r4.w, r4.w, l102.w\n"
      "  endif\n"
      "  break_logicalz r1.x\n"
      "  whileloop\n"
      "    iadd r4.y, r4.y, l102.y\n"
      "    and r6.y, r1.x, l102.w\n"
      "    ilt r6.z, r4.y, r6.y\n"
      "    break_logicalz r6.z\n"
      "    iadd r4.z, r4.z, r2.x\n"
      "  endloop\n"
      "  iadd r4.w, r4.w, r4.y\n"
      "endloop\n"
      "mov o0, r4\n");
}

// Calls under a branch and inside a loop, a function that branches and one
// that calls another.
OpcodeCase callCase() {
  return oneProgram(
      "if_logicalnz r0.x\n"
      "  call 1\n"
      "endif\n"
      "call 2\n"
      "mov o0, r3\n",
      "func 1\n"
      "  iadd r3.x, r3.x, r1.x\n"
      "  if_logicalz r1.x\n"
      "    mov r3.y, l101.x\n"
      "  endif\n"
      "ret\n"
      "func 2\n"
      "  ixor r3.z, r0.x, r1.x\n"
      "  whileloop\n"
      "    call 1\n"
      "    break_logicalnz r2.x\n"
      "    iadd r3.w, r3.w, l102.y\n"
      "    break_logicalz r2.x\n"
      "  endloop\n"
      "ret\n");
}

// The words as coordinates into a 5 x 3 resource with a row pitch of 7,
// plain and negated, swapped; components y, z and w of a texel read 0.
OpcodeCase sampleCase() {
  return oneProgram(
      "mov r8.x, r0.x\n"
      "mov r8.y, r1.x\n"
      "sample_resource(1)_sampler(0) r3, r8.xy\n"
      "sample_resource(1)_sampler(0) r4, -r8.yx\n"
      "mov o0.x, r3.x\n"
      "mov o0.y, r4.x\n"
      "mov o0.z, r3.y\n"
      "mov o0.w, r4.w\n");
}

OpcodeCase caseFor(const OpcodeInfo& info) {
  switch (info.op) {
    case Opcode::Mov: case Opcode::Add: case Opcode::Mul: case Opcode::Itof: case Opcode::Ftoi:
    case Opcode::Iadd: case Opcode::Imul: case Opcode::Inegate: case Opcode::Imax: case Opcode::Imin:
    case Opcode::Umax: case Opcode::Umin: case Opcode::Udiv: case Opcode::Ixor: case Opcode::And:
    case Opcode::Ior: case Opcode::Ishl: case Opcode::Ishr: case Opcode::Ushr: case Opcode::Ieq:
    case Opcode::Ine: case Opcode::Ige: case Opcode::Ilt: case Opcode::CmovLogical: return aluCase(info);
    case Opcode::IfLogicalNz:
    case Opcode::IfLogicalZ:
    case Opcode::Else:
    case Opcode::EndIf: return branchCase();
    case Opcode::WhileLoop:
    case Opcode::BreakLogicalZ:
    case Opcode::BreakLogicalNz:
    case Opcode::EndLoop: return loopCase();
    case Opcode::Call:
    case Opcode::Func:
    case Opcode::Ret: return callCase();
    // Every program has them; this one has nothing else of interest.
    case Opcode::EndMain:
    case Opcode::End: return oneProgram("mov o0.xy, r0.x\nmov o0.zw, r1.x\n");
    case Opcode::SampleResource: return sampleCase();
  }
  return {};
}

std::string hex(uint32_t word) {
  std::ostringstream text;
  text << "0x" << std::hex << word;
  return text.str();
}

class OpcodeDifferential : public ::testing::TestWithParam<OpcodeInfo> {};

TEST_P(OpcodeDifferential, EveryEngineGivesTheExecutorsWords) {
  const OpcodeInfo& row = GetParam();
  const OpcodeCase c = caseFor(row);
  ASSERT_FALSE(c.programs.empty());

  std::vector<uint32_t> words(std::begin(kAwkwardWords), std::end(kAwkwardWords));
  std::vector<uint32_t> texels(7 * 3);
  for (size_t k = 0; k < texels.size(); ++k) texels[k] = static_cast<uint32_t>(k + 1) * 0x01010101u;
  const std::vector<Resource> resources = {{words.data(), kWords, 1, kWords}, {texels.data(), 5, 3, 7}};
  std::vector<U4> cb0;
  for (uint32_t j = 0; j < kWords; ++j) cb0.push_back({kAwkwardWords[j], j, wordZ(j), 0});
  const Bindings bindings{cb0, resources};
  std::vector<float> vx, vy;
  for (uint32_t i = 0; i < kWords; ++i) {
    for (uint32_t j = 0; j < kWords; ++j) {
      vx.push_back(static_cast<float>(i) + 0.5f);
      vy.push_back(static_cast<float>(j) + 0.5f);
    }
  }

  const std::vector<std::unique_ptr<Engine>> all = engines();
  bool opcodeSeen = false;
  for (const TestProgram& test : c.programs) {
    const Program program = assembleOrFail(test.text);
    if (HasFailure()) return;
    opcodeSeen |= std::any_of(program.code.begin(), program.code.end(),
                              [&](const Instruction& in) { return in.op == row.op; });
    const EngineRun expected = [&] {
      Result<std::unique_ptr<PreparedProgram>> reference = all.front()->prepare(program);
      return reference.value()->run(bindings, vx, vy, kDefaultInstructionBudget);
    }();
    ASSERT_EQ(expected.status, RunStatus::Ok) << test.name;
    for (size_t e = 1; e < all.size(); ++e) {
      const Engine& engine = *all[e];
      const std::string where = engine.name() + ", " + test.name + " program";
      Result<std::unique_ptr<PreparedProgram>> prepared = engine.prepare(program);
      ASSERT_TRUE(prepared.ok()) << where << ": " << prepared.error().message();
      const EngineRun actual = prepared.value()->run(bindings, vx, vy, kDefaultInstructionBudget);
      ASSERT_EQ(actual.status, expected.status) << where;
      for (size_t k = 0; k < vx.size(); ++k) {
        for (size_t comp = 0; comp < 4; ++comp) {
          const uint32_t want = expected.o0[comp][k], got = actual.o0[comp][k];
          if (want == got) continue;
          const bool bothNaN = test.pairs[comp] == Pair::AB ? isNaN(wordA(k)) && isNaN(wordB(k))
                                                            : isNaN(wordB(k)) && isNaN(wordZ(k % kWords));
          if (c.eitherNaN && bothNaN && isNaN(want) && isNaN(got)) continue;
          FAIL() << where << ", a = " << hex(wordA(k)) << ", b = " << hex(wordB(k)) << ", z = "
                 << hex(wordZ(k % kWords)) << ", o0." << "xyzw"[comp] << ": executor " << hex(want) << ", "
                 << engine.name() << " " << hex(got);
        }
      }
    }
  }
  EXPECT_TRUE(opcodeSeen) << "no program of this case runs " << row.name;
}

INSTANTIATE_TEST_SUITE_P(EveryOpcode, OpcodeDifferential, ::testing::ValuesIn(kOpcodeTable),
                         [](const ::testing::TestParamInfo<OpcodeInfo>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace brook::il::iltest
