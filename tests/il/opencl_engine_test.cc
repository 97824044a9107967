// The OpenCL translation against the executor, on the first OpenCL device
// (pocl in CI): every ALU opcode over awkward operands, the shared and the
// blur's pass programs, random structured programs, and the instruction
// budget. Each program runs over a grid of elements at texel centres; the
// statuses and every element's o0.x must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/cal/buffer_layout.h"
#include "runtime/cal/opencl/device.h"
#include "runtime/cal/opencl/program_run.h"
#include "runtime/il/alu_table.h"
#include "runtime/il/opencl_c/prelude.h"
#include "runtime/il/opencl_c/translator.h"
#include "tests/il/engine_test_material.h"

namespace brook::il::iltest {
namespace {

constexpr uint32_t kUnwritten = 0xCDCDCDCDu;

struct GridOutcome {
  RunStatus status = RunStatus::Ok;
  std::vector<uint32_t> words;  // o0.x, row by row
};

std::string hex(uint32_t word) {
  std::ostringstream text;
  text << "0x" << std::hex << word;
  return text.str();
}

bool isNaN(uint32_t word) { return (word & 0x7FFFFFFFu) > 0x7F800000u; }

class OpenClEngine : public ::testing::TestWithParam<il::opencl_c::KernelForm> {
 protected:
  void SetUp() override {
    const auto& found = brook::opencl::findDevice(brook::opencl::DeviceSearch::AnyDevice);
    ASSERT_TRUE(found.ok()) << found.error().message();
    device_ = found.value();
  }

  // The program on the device over width x height elements at texel centres,
  // in the suite's kernel form or in `form`.
  GridOutcome onDevice(const Program& program, const Bindings& bindings, uint32_t width, uint32_t height,
                       uint64_t budget) {
    return onDeviceIn(GetParam(), program, bindings, width, height, budget);
  }
  GridOutcome onDeviceIn(il::opencl_c::KernelForm form, const Program& program, const Bindings& bindings,
                         uint32_t width, uint32_t height, uint64_t budget) {
    GridOutcome outcome;
    BufferLayout layout;
    layout.columns = layout.rowLength = width;
    layout.rows = layout.bufferRows = height;
    outcome.words.assign(size_t{width} * height, kUnwritten);
    brook::opencl::Translations translations;
    const il::Result<RunStatus> run = brook::opencl::runProgram(
        *device_, form, translations,
        {.program = program, .bindings = bindings, .outputLayout = layout, .domain = RunDomain{0, 0, width, height},
         .output = outcome.words, .budgetPerElement = budget});
    EXPECT_TRUE(run.ok()) << run.error().message();
    outcome.status = run.ok() ? run.value() : RunStatus::Ok;
    return outcome;
  }

  const brook::opencl::Device* device_ = nullptr;
};

// The executor over the same grid.
GridOutcome onExecutor(const Program& program, const Bindings& bindings, uint32_t width, uint32_t height,
                       uint64_t budget) {
  std::vector<float> vx, vy;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      vx.push_back(static_cast<float>(x) + 0.5f);
      vy.push_back(static_cast<float>(y) + 0.5f);
    }
  }
  GridOutcome outcome;
  outcome.words.assign(vx.size(), kUnwritten);
  Executor executor;
  outcome.status = executor.run(program, bindings, vx.data(), vy.data(), vx.size(),
                                BatchOutput{outcome.words.data(), nullptr, nullptr, nullptr}, budget);
  return outcome;
}

// Records the first difference; elements for which `anyNaN` holds accept
// any NaN for a NaN.
bool expectAgreement(const GridOutcome& expected, const GridOutcome& actual, const std::string& what,
                     const std::function<bool(size_t)>& anyNaN = nullptr) {
  if (expected.status != actual.status) {
    ADD_FAILURE() << what << ": executor " << toString(expected.status) << ", OpenCL " << toString(actual.status);
    return false;
  }
  if (expected.status != RunStatus::Ok) return true;
  for (size_t k = 0; k < expected.words.size(); ++k) {
    const uint32_t want = expected.words[k], got = actual.words[k];
    if (want != got && !(anyNaN && anyNaN(k) && isNaN(want) && isNaN(got))) {
      ADD_FAILURE() << what << ", element " << k << ": executor " << hex(want) << ", OpenCL " << hex(got);
      return false;
    }
  }
  return true;
}

// Each ALU opcode over every pair of awkward words (a from resource 0 at
// column v0.x, b at column v0.y), plain, with either operand negated and
// swapped; cb0[0].x picks the opcode and cb0[0].y the variant, so one
// build serves the whole table. With two NaN operands a float add or mul
// may return either, made quiet.
TEST_P(OpenClEngine, AgreesOnEveryAluOpcodeOverAwkwardOperands) {
  constexpr uint32_t kWords = std::size(kAwkwardWords);
  std::vector<uint32_t> row(std::begin(kAwkwardWords), std::end(kAwkwardWords));
  const std::vector<Resource> resources = {{row.data(), kWords, 1, kWords}, {row.data(), kWords, 1, kWords}};

  std::vector<const OpcodeInfo*> alus;
  std::string main =
      "mov r5.x, v0.x\nmov r5.y, l0.x\nsample_resource(0)_sampler(0) r0.x, r5.xy\n"
      "mov r6.x, v0.y\nmov r6.y, l0.x\nsample_resource(1)_sampler(0) r1.x, r6.xy\n"
      "ixor r2.x, r0.x, r1.x\n";
  // r1.w numbers the opcodes; the one cb0[0].x names runs.
  for (const OpcodeInfo& info : kOpcodeTable) {
    if (info.kind != OpKind::Alu) continue;
    const std::string op(info.name);
    const auto line = [&](const char* dst, const char* first, const char* second) {
      std::string text = op + " " + dst + ", " + first;
      if (info.srcCount >= 2) text += std::string(", ") + second;
      if (info.srcCount == 3) text += ", r2.x";
      return text + "\n";
    };
    main += "ieq r7.x, cb0[0].x, r1.w\nif_logicalnz r7.x\n" + line("r3.x", "r0.x", "r1.x") +
            line("r3.y", "-r0.x", "r1.x") + line("r3.z", "r0.x", "r1.x_neg(xyzw)") + line("r3.w", "r1.x", "r0.x") +
            "endif\niadd r1.w, r1.w, l2.x\n";
    alus.push_back(&info);
  }
  // cb0[0].y picks the variant.
  main +=
      "mov r4.x, r3.x\n"
      "ieq r7.x, cb0[0].y, l2.x\ncmov_logical r4.x, r7.x, r3.y, r4.x\n"
      "ieq r7.x, cb0[0].y, l3.x\ncmov_logical r4.x, r7.x, r3.z, r4.x\n"
      "ieq r7.x, cb0[0].y, l4.x\ncmov_logical r4.x, r7.x, r3.w, r4.x\n"
      "mov o0.x, r4.x\n";
  const Program program = assembleOrFail(programText(
      "dcl_input_position_interp(linear_noperspective) v0.xy__\n"
      "dcl_output_usage(generic) o0.xyzw\n"
      "dcl_cb cb0[1]\n"
      "dcl_resource_id(0)_type(2d,unnorm)_fmtx(sint)\n"
      "dcl_resource_id(1)_type(2d,unnorm)_fmtx(sint)\n"
      "dcl_literal l0, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000\n"
      "dcl_literal l2, 1, 1, 1, 1\ndcl_literal l3, 2, 2, 2, 2\ndcl_literal l4, 3, 3, 3, 3\n",
      main));
  ASSERT_FALSE(program.code.empty());
  for (size_t k = 0; k < alus.size(); ++k) {
    const bool floatOp = alus[k]->op == Opcode::Add || alus[k]->op == Opcode::Mul;
    const auto bothNaN = [&](size_t e) {
      return floatOp && isNaN(kAwkwardWords[e % kWords]) && isNaN(kAwkwardWords[e / kWords]);
    };
    for (uint32_t variant = 0; variant < 4; ++variant) {
      const std::vector<U4> cb0 = {{static_cast<uint32_t>(k), variant, 0, 0}};
      const Bindings bindings{cb0, resources};
      const std::string what = std::string(alus[k]->name) + ", variant " + std::to_string(variant);
      expectAgreement(onExecutor(program, bindings, kWords, kWords, kDefaultInstructionBudget),
                      onDevice(program, bindings, kWords, kWords, kDefaultInstructionBudget), what, bothNaN);
    }
  }
}

TEST_P(OpenClEngine, AgreesOnTheSharedAndThePassPrograms) {
  std::vector<NamedProgram> programs = testPrograms();
  for (const NamedProgram& p : passPrograms()) programs.push_back(p);
  for (const NamedProgram& p : programs) {
    const Program program = assembleOrFail(p.text);
    if (program.code.empty()) continue;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      Words words(seed);
      const Inputs in = randomInputs(program, words, seed % 2 ? Profile::AnyWords : Profile::SmallIntegers);
      const uint32_t width = 1 + words.small(40), height = 1 + words.small(12);
      const std::string what = p.name + ", seed " + std::to_string(seed);
      if (!expectAgreement(onExecutor(program, in.view(), width, height, 20'000),
                           onDevice(program, in.view(), width, height, 20'000), what)) {
        break;
      }
    }
  }
}

// The compiler tests' generator: divergent branches, loops bounded by data
// or only by the budget, breaks and chains of calls. Some programs run out
// of instructions on some element, which the device must report too.
TEST_P(OpenClEngine, AgreesOnRandomStructuredPrograms) {
  int exhausted = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const std::string text = ProgramGenerator(seed).generate();
    const Program program = assembleOrFail(text);
    if (program.code.empty()) break;
    Words words(seed * 7919u);
    const Inputs in = randomInputs(program, words, seed % 2 ? Profile::AnyWords : Profile::SmallIntegers);
    const GridOutcome expected = onExecutor(program, in.view(), 24, 6, 5'000);
    exhausted += expected.status == RunStatus::BudgetExceeded;
    if (!expectAgreement(expected, onDevice(program, in.view(), 24, 6, 5'000), "random program " + std::to_string(seed))) {
      ADD_FAILURE() << text;
      break;
    }
  }
  EXPECT_GT(exhausted, 0);
  EXPECT_LT(exhausted, 30);
}

// The smallest budget the executor accepts for a grid is accepted on the
// device and one less is not, so instructions are counted exactly as the
// executor counts them.
TEST_P(OpenClEngine, BudgetBoundaryIsTheExecutors) {
  std::vector<NamedProgram> programs = passPrograms();
  std::vector<std::string> generated;
  for (uint32_t seed = 200; seed < 215; ++seed) generated.push_back(ProgramGenerator(seed).generate());
  for (size_t k = 0; k < generated.size(); ++k) programs.push_back({"random program " + std::to_string(k), generated[k]});
  int checked = 0;
  for (const NamedProgram& p : programs) {
    const Program program = assembleOrFail(p.text);
    if (program.code.empty()) continue;
    Words words(1000 + checked);
    const Inputs in = randomInputs(program, words, Profile::SmallIntegers);
    // Per element: the executor's cost of each element alone.
    uint64_t cost = 0;
    for (uint64_t budget = 1; budget <= 1u << 20 && cost == 0; budget *= 2) {
      if (onExecutor(program, in.view(), 8, 4, budget).status == RunStatus::Ok) cost = budget;
    }
    if (cost == 0) continue;
    uint64_t low = cost / 2;  // fails, or 0
    while (cost - low > 1) {
      const uint64_t mid = low + (cost - low) / 2;
      (onExecutor(program, in.view(), 8, 4, mid).status == RunStatus::Ok ? cost : low) = mid;
    }
    ++checked;
    EXPECT_EQ(onDevice(program, in.view(), 8, 4, cost).status, RunStatus::Ok) << p.name << ", cost " << cost;
    EXPECT_EQ(onDevice(program, in.view(), 8, 4, cost - 1).status, RunStatus::BudgetExceeded)
        << p.name << ", cost " << cost;
  }
  EXPECT_GT(checked, 10);
}

// Lanes of one group that part ways: a word written for some lanes must stay
// as it was for the others where they read it later. Each program splits
// the rows of a column (one lane group) by parity or by a count.
TEST_P(OpenClEngine, LanesKeepWhatTheyReadLaterAcrossDivergence) {
  const std::string declarations =
      "dcl_literal l0, 0, 0, 0, 0\ndcl_literal l1, 1, 1, 1, 1\ndcl_literal l2, 5, 5, 5, 5\n"
      "dcl_literal l3, 7, 7, 7, 7\ndcl_input_position_interp(linear_noperspective) v0.xy__\n"
      "dcl_output_usage(generic) o0.xyzw\n";
  const std::string oddRows = "ftoi r0.x, v0.y\nand r1.x, r0.x, l1.x\n";
  struct Case {
    std::string name, main, functions;
  };
  const Case cases[] = {
      // The else-branch reads what the then-branch overwrites for its lanes.
      {"read in the else", oddRows +
                               "mov r2.x, l2.x\n"
                               "if_logicalnz r1.x\n  mov r2.x, l3.x\n  mov r3.x, r2.x\nelse\n  mov r3.x, r2.x\nendif\n"
                               "mov o0.x, r3.x\n",
       ""},
      // Lanes that left the loop early read the value of their last round.
      {"read after leaving a loop",
       "ftoi r0.x, v0.y\nmov r1.x, l0.x\n"
       "whileloop\n  ige r2.x, r1.x, r0.x\n  break_logicalnz r2.x\n"
       "  mov r3.x, r1.x\n  iadd r1.x, r1.x, l1.x\nendloop\n"
       "mov o0.x, r3.x\n",
       ""},
      // The only path to the read leaves a loop through its break.
      {"read through a break", oddRows +
                                   "mov r4.x, l2.x\n"
                                   "if_logicalnz r1.x\n  mov r4.x, l3.x\nendif\n"
                                   "whileloop\n  break_logicalz l0.x\nendloop\n"
                                   "mov o0.x, r4.x\n",
       ""},
      // A call's argument is overwritten in one branch and read by the callee
      // in the other.
      {"read by a call in the other branch", oddRows +
                                                 "mov r5.x, l2.x\n"
                                                 "if_logicalz r1.x\n  mov r5.x, l3.x\nelse\n  call 1\nendif\n"
                                                 "iadd o0.x, r5.x, r6.x\n",
       "func 1\nmov r6.x, r5.x\nret\n"},
  };
  for (const Case& c : cases) {
    const Program program = assembleOrFail(programText(declarations, c.main, c.functions));
    if (program.code.empty()) continue;
    expectAgreement(onExecutor(program, Bindings{}, 2, 16, 10'000), onDevice(program, Bindings{}, 2, 16, 10'000),
                    c.name);
  }
}

// An element that never leaves its loop stops at the budget and raises the
// flag, while the others finish; a budget beyond 32 bits is honoured.
TEST_P(OpenClEngine, AnEndlessLoopEndsAtTheBudget) {
  const Program program = assembleOrFail(programText(
      "dcl_literal l0, 0, 0, 0, 0\ndcl_literal l1, 1, 1, 1, 1\n"
      "dcl_input_position_interp(linear_noperspective) v0.xy__\ndcl_output_usage(generic) o0.xyzw\n",
      "ftoi r0.x, v0.x\n"
      "whileloop\n"
      "  ieq r2.x, r0.x, l0.x\n"  // element 0 never leaves
      "  break_logicalz r2.x\n"
      "  iadd r1.x, r1.x, l1.x\n"
      "endloop\n"
      "mov o0.x, r0.x\n"));
  EXPECT_EQ(onDevice(program, Bindings{}, 16, 2, 1'000'000).status, RunStatus::BudgetExceeded);
  EXPECT_EQ(onDevice(program, Bindings{}, 16, 2, (uint64_t{1} << 32) + 5).status, RunStatus::BudgetExceeded);
}

// Both forms on the same device: a CPU device runs either.
INSTANTIATE_TEST_SUITE_P(BothForms, OpenClEngine,
                         ::testing::Values(il::opencl_c::KernelForm::Element, il::opencl_c::KernelForm::LaneGroup),
                         [](const ::testing::TestParamInfo<il::opencl_c::KernelForm>& form) {
                           return form.param == il::opencl_c::KernelForm::Element ? "Elements" : "LaneGroups";
                         });

// Counts beyond 31 bits, where lanes counted one by one carry part of their
// counts in 64 bits: a loop of cb0[0].x rounds costs a + b rounds, known from short
// runs on the executor; the device accepts exactly that budget for a count
// just above 2^31, and not one instruction less.
TEST_P(OpenClEngine, BudgetBeyondThirtyOneBitsIsExact) {
  const Program program = assembleOrFail(programText(
      "dcl_literal l0, 0, 0, 0, 0\ndcl_literal l1, 1, 1, 1, 1\ndcl_cb cb0[1]\n"
      "dcl_input_position_interp(linear_noperspective) v0.xy__\ndcl_output_usage(generic) o0.xyzw\n",
      "mov r1.x, cb0[0].x\n"
      "whileloop\n"
      "  ige r3.x, r2.x, r1.x\n"
      "  break_logicalnz r3.x\n"
      "  iadd r2.x, r2.x, l1.x\n"
      "endloop\n"
      "mov o0.x, r2.x\n"));
  ASSERT_FALSE(program.code.empty());
  std::vector<std::array<uint32_t, 4>> cb0(1);
  const Bindings bindings{cb0, {}};
  // The executor's cost of one element for `rounds` rounds.
  const auto cost = [&](uint32_t rounds) {
    cb0[0][0] = rounds;
    uint64_t low = 0, high = 1u << 12;  // fails at low, passes at high
    while (high - low > 1) {
      const uint64_t mid = low + (high - low) / 2;
      (onExecutor(program, bindings, 1, 1, mid).status == RunStatus::Ok ? high : low) = mid;
    }
    return high;
  };
  const uint64_t base = cost(10), perRound = (cost(20) - base) / 10;
  ASSERT_GT(perRound, 0u);
  const uint64_t rounds = ((uint64_t{1} << 31) + 1000) / perRound;
  const uint64_t exact = base + (rounds - 10) * perRound;
  ASSERT_GT(exact, uint64_t{1} << 31);
  cb0[0][0] = static_cast<uint32_t>(rounds);
  std::vector<il::opencl_c::KernelForm> forms{GetParam()};
  if (GetParam() == il::opencl_c::KernelForm::LaneGroup) forms.push_back(il::opencl_c::KernelForm::LaneGroupCountingLanes);
  for (const il::opencl_c::KernelForm form : forms) {
    EXPECT_EQ(onDeviceIn(form, program, bindings, 1, 1, exact).status, RunStatus::Ok);
    EXPECT_EQ(onDeviceIn(form, program, bindings, 1, 1, exact - 1).status, RunStatus::BudgetExceeded);
  }
}

// What the translation writes for a small program: readable code with the
// IL line of each statement, the executor's budget accounting, and the
// guarded division.
TEST(OpenClTranslation, WritesReadableStructuredCode) {
  const Program program = assembleOrFail(programText(
      "dcl_literal l1, 1, 1, 1, 1\ndcl_input_position_interp(linear_noperspective) v0.xy__\n"
      "dcl_output_usage(generic) o0.xyzw\n",
      "ftoi r0.x, v0.x\nif_logicalnz r0.x\nudiv r1.x, l1.x, r0.x\nelse\nmov r1.x, -l1.x\nendif\nmov o0.x, r1.x\n"));
  const il::Result<std::string> translation =
      il::opencl_c::translate(program, 0xFFC00000u, il::opencl_c::KernelForm::Element);
  ASSERT_TRUE(translation.ok()) << translation.error().message();
  const std::string& source = translation.value();
  const auto body = source.substr(source.find("ulong n = 0;"));
  EXPECT_EQ(body,
            "ulong n = 0;\n"
            "  // ftoi r0.x___, v0.xxxx\n"
            "  { const uint t0 = il_ftoi(v0x); r0x = t0; }\n"
            "  n += 2u;\n"
            "  if ((r0x != 0u)) {  // if_logicalnz r0.xxxx\n"
            "    // udiv r1.x___, l1.xxxx, r0.xxxx\n"
            "    { const uint t0 = il_udiv(0x00000001u, r0x); r1x = t0; }\n"
            "    n += 2u;\n"
            "  } else {  // else\n"
            "    // mov r1.x___, -l1.xxxx\n"
            "    { const uint t0 = il_mov(0x80000001u); r1x = t0; }\n"
            "    n += 2u;\n"
            "  }  // endif\n"
            "  // mov o0.x___, r1.xxxx\n"
            "  { const uint t0 = il_mov(r1x); o0x = t0; }\n"
            "  n += 2u;\n"
            "  if (n > budget) { atomic_or(status, 1u); return; }\n"
            "  out[(ulong)y * columns + x] = o0x;\n"
            "}\n");
  EXPECT_NE(source.find("#pragma OPENCL FP_CONTRACT OFF"), std::string::npos);
}

// Each form's prelude defines the helper the ALU table names for every
// opcode, taking as many operands as the opcode has sources, in the order
// of the table and of lane_ops.h, so the three read side by side.
TEST(OpenClTranslation, EachPreludeDefinesTheAluTablesHelpersInItsOrder) {
  for (const auto& [form, prelude] : {std::pair{"element", il::opencl_c::elementPrelude()},
                                      std::pair{"lane-group", il::opencl_c::lanePrelude()}}) {
    size_t last = 0;
    for (const AluMeaning& row : kAluTable) {
      const std::string name = " " + std::string(row.openclHelper) + "(";
      const size_t at = std::string_view(prelude).find(name);
      ASSERT_NE(at, std::string_view::npos) << form << " prelude lacks " << row.openclHelper;
      EXPECT_GT(at, last) << row.openclHelper << " is out of order in the " << form << " prelude";
      last = at;
      const size_t close = prelude.find(')', at);
      const auto commas = std::count(prelude.begin() + static_cast<std::ptrdiff_t>(at),
                                     prelude.begin() + static_cast<std::ptrdiff_t>(close), ',');
      EXPECT_EQ(commas + 1, opcodeInfo(row.op).srcCount) << form << " " << row.openclHelper;
    }
  }
}

// Loops nested as deep as programs may nest them: the liveness behind
// lane-group stores visits each loop again only when what is live after it
// has changed, so the translation does not grow with the product of the
// loops' rounds.
TEST(OpenClTranslation, DeeplyNestedLoopsTranslateInBothForms) {
  std::string main = "ftoi r0.x, v0.x\n";
  constexpr int kDepth = 60;
  for (int k = 0; k < kDepth; ++k) {
    main += "whileloop\n  iadd r" + std::to_string(k + 1) + ".x, r" + std::to_string(k + 1) + ".x, r0.x\n";
  }
  for (int k = kDepth; k-- > 0;) {
    main += "  ige r100.x, r" + std::to_string(k + 1) + ".x, l1.x\n  break_logicalnz r100.x\nendloop\n";
  }
  main += "mov o0.x, r1.x\n";
  const Program program = assembleOrFail(programText(
      "dcl_literal l1, 1, 1, 1, 1\ndcl_input_position_interp(linear_noperspective) v0.xy__\n"
      "dcl_output_usage(generic) o0.xyzw\n",
      main));
  ASSERT_FALSE(program.code.empty());
  for (const il::opencl_c::KernelForm form : {il::opencl_c::KernelForm::Element, il::opencl_c::KernelForm::LaneGroup}) {
    const il::Result<std::string> translation = il::opencl_c::translate(program, 0xFFC00000u, form);
    ASSERT_TRUE(translation.ok()) << translation.error().message();
    EXPECT_NE(translation.value().find("break"), std::string::npos);
  }
}

}  // namespace
}  // namespace brook::il::iltest
