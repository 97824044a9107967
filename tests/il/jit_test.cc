// Native code against the executor, which is the reference: every program
// here runs on both, and the statuses and every word of o0 must agree. The
// programs are the shared test programs, the blur's pass programs and
// randomly generated structured programs with divergent branches, loops,
// breaks and calls. (Each opcode over awkward operand values, on every
// engine, is opcode_differential_test.cc.)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/pass_programs.h"
#include "runtime/il/jit/compiled_program.h"
#include "tests/il/awkward_words.h"
#include "tests/il/engine_test_material.h"
#include "tests/il/il_test_programs.h"
#include "tests/il/il_test_support.h"

namespace brook::il::iltest {
namespace {

using jit::CompiledProgram;

struct Outcome {
  RunStatus status = RunStatus::Ok;
  std::array<std::vector<uint32_t>, 4> o0;
};

constexpr uint32_t kUnwritten = 0xCDCDCDCDu;

template <typename Run>
Outcome runWith(size_t n, Run&& run) {
  Outcome outcome;
  for (auto& component : outcome.o0) component.assign(n, kUnwritten);
  outcome.status = run(BatchOutput{outcome.o0[0].data(), outcome.o0[1].data(), outcome.o0[2].data(),
                                   outcome.o0[3].data()});
  return outcome;
}

std::string hex(uint32_t word) {
  std::ostringstream text;
  text << "0x" << std::hex << word;
  return text.str();
}

bool isNaN(uint32_t word) { return (word & 0x7FFFFFFFu) > 0x7F800000u; }

// Runs the elements batch by batch on both and expects the same statuses and
// words. Returns false (after recording a failure) at the first difference.
// For elements where `anyNaN` holds, two different NaNs count as equal.
bool expectAgreement(const Program& program, const CompiledProgram& native, const Bindings& bindings,
                     const std::vector<float>& vx, const std::vector<float>& vy, uint64_t budget,
                     const std::string& what, const std::function<bool(size_t)>& anyNaN = nullptr) {
  Executor executor;
  for (size_t first = 0; first < vx.size(); first += kBatch) {
    const size_t n = std::min(kBatch, vx.size() - first);
    const Outcome expected = runWith(n, [&](const BatchOutput& out) {
      return executor.runBatch(program, bindings, vx.data() + first, vy.data() + first, n, out, budget);
    });
    const Outcome actual = runWith(n, [&](const BatchOutput& out) {
      return native.runBatch(bindings, vx.data() + first, vy.data() + first, n, out, budget);
    });
    if (expected.status != actual.status) {
      ADD_FAILURE() << what << ", batch at " << first << ": executor " << toString(expected.status) << ", native "
                    << toString(actual.status);
      return false;
    }
    for (size_t c = 0; c < 4; ++c) {
      for (size_t k = 0; k < n; ++k) {
        const uint32_t want = expected.o0[c][k], got = actual.o0[c][k];
        if (want != got && !(anyNaN && anyNaN(first + k) && isNaN(want) && isNaN(got))) {
          ADD_FAILURE() << what << ", element " << first + k << " at (" << hex(std::bit_cast<uint32_t>(vx[first + k]))
                        << ", " << hex(std::bit_cast<uint32_t>(vy[first + k])) << "), o0." << "xyzw"[c]
                        << ": executor " << hex(expected.o0[c][k]) << ", native " << hex(actual.o0[c][k]);
          return false;
        }
      }
    }
  }
  return true;
}

// The largest instruction count of any element, found from the executor's
// statuses; 0 when no budget up to `limit` suffices.
uint64_t executorCost(const Program& program, const Bindings& bindings, const std::vector<float>& vx,
                      const std::vector<float>& vy, uint64_t limit) {
  Executor executor;
  std::vector<uint32_t> out(kBatch);
  const auto fits = [&](uint64_t budget) {
    return executor.runBatch(program, bindings, vx.data(), vy.data(), vx.size(), out.data(), budget) ==
           RunStatus::Ok;
  };
  if (!fits(limit)) return 0;
  uint64_t low = 0, high = limit;  // fits(high), !fits(low) or low == 0
  while (high - low > 1) {
    const uint64_t mid = low + (high - low) / 2;
    (fits(mid) ? high : low) = mid;
  }
  return high;
}

class NativeCode : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!jit::compilerAvailable()) GTEST_SKIP() << "built without the native compiler";
  }

  static std::unique_ptr<CompiledProgram> compileOrFail(const Program& program) {
    Result<std::unique_ptr<CompiledProgram>> result = jit::compile(program);
    EXPECT_TRUE(result.ok()) << result.error().message();
    return result.ok() ? std::move(result).value() : nullptr;
  }
};

// Texel centres along a row, then positions of every kind, in batches that
// end part way.
void positions(Words& words, size_t count, uint32_t extent, std::vector<float>& vx, std::vector<float>& vy) {
  vx.clear();
  vy.clear();
  for (size_t k = 0; k < count; ++k) {
    if (k < kBatch) {
      vx.push_back(static_cast<float>(k % extent) + 0.5f);
      vy.push_back(static_cast<float>(k / extent) + 0.5f);
    } else {
      vx.push_back(words.position(extent));
      vy.push_back(words.position(extent));
    }
  }
}

TEST_F(NativeCode, AgreesOnTheSharedAndThePassPrograms) {
  std::vector<NamedProgram> programs = testPrograms();
  for (const NamedProgram& p : passPrograms()) programs.push_back(p);
  for (const NamedProgram& p : programs) {
    const Program program = assembleOrFail(p.text);
    const auto native = compileOrFail(program);
    if (native == nullptr) continue;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      Words words(seed);
      const Profile profile = seed % 3 == 0 ? Profile::AnyWords : Profile::SmallIntegers;
      const Inputs in = randomInputs(program, words, profile);
      std::vector<float> vx, vy;
      positions(words, 3 * kBatch + 1 + words.small(kBatch - 1), 40, vx, vy);
      const std::string what = p.name + ", seed " + std::to_string(seed);
      if (!expectAgreement(program, *native, in.view(), vx, vy, 20'000, what)) break;
    }
  }
}

TEST_F(NativeCode, AgreesOnRandomStructuredPrograms) {
  int budgetExhausted = 0;
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    const std::string text = ProgramGenerator(seed).generate();
    const Program program = assembleOrFail(text);
    if (HasFailure()) break;
    const auto native = compileOrFail(program);
    if (native == nullptr) break;
    Words words(seed * 7919u);
    const Inputs in = randomInputs(program, words, seed % 2 ? Profile::AnyWords : Profile::SmallIntegers);
    std::vector<float> vx, vy;
    positions(words, 2 * kBatch + words.small(kBatch), 24, vx, vy);
    if (!expectAgreement(program, *native, in.view(), vx, vy, 5'000, "random program " + std::to_string(seed))) {
      ADD_FAILURE() << text;
      break;
    }
    Executor executor;
    std::vector<uint32_t> out(kBatch);
    budgetExhausted += executor.runBatch(program, in.view(), vx.data(), vy.data(), kBatch, out.data(), 5'000) ==
                       RunStatus::BudgetExceeded;
  }
  // Both outcomes must have been exercised.
  EXPECT_GT(budgetExhausted, 0);
  EXPECT_LT(budgetExhausted, 100);
}

// The budget is counted per element exactly as the executor counts it: the
// smallest budget the executor accepts is accepted, one less is not.
TEST_F(NativeCode, BudgetBoundaryIsTheExecutors) {
  std::vector<NamedProgram> programs = testPrograms();
  for (const NamedProgram& p : passPrograms()) programs.push_back(p);
  std::vector<std::string> generated;
  for (uint32_t seed = 200; seed < 230; ++seed) generated.push_back(ProgramGenerator(seed).generate());
  for (size_t k = 0; k < generated.size(); ++k) programs.push_back({"random program " + std::to_string(k), generated[k]});
  int checked = 0;
  for (const NamedProgram& p : programs) {
    const Program program = assembleOrFail(p.text);
    const auto native = compileOrFail(program);
    if (native == nullptr) continue;
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      Words words(seed + 1000);
      const Inputs in = randomInputs(program, words, Profile::SmallIntegers);
      std::vector<float> vx, vy;
      positions(words, kBatch - seed, 24, vx, vy);
      const uint64_t cost = executorCost(program, in.view(), vx, vy, 200'000);
      if (cost == 0) continue;
      ++checked;
      std::vector<uint32_t> out(kBatch);
      EXPECT_EQ(native->runBatch(in.view(), vx.data(), vy.data(), vx.size(), out.data(), cost), RunStatus::Ok)
          << p.name << ", seed " << seed << ", cost " << cost;
      EXPECT_EQ(native->runBatch(in.view(), vx.data(), vy.data(), vx.size(), out.data(), cost - 1),
                RunStatus::BudgetExceeded)
          << p.name << ", seed " << seed << ", cost " << cost;
    }
  }
  EXPECT_GT(checked, 20);
}

// Batches of every size, and positions only in the lanes that exist: lanes
// past n are neither run nor written.
TEST_F(NativeCode, PartialBatchesAndBatchLimits) {
  const Program program = assembleOrFail(kDivergentLoopProgram);
  const auto native = compileOrFail(program);
  ASSERT_NE(native, nullptr);
  for (size_t n = 0; n <= kBatch; ++n) {
    std::vector<float> vx(n), vy(n, 0.5f);
    for (size_t k = 0; k < n; ++k) vx[k] = static_cast<float>(k) + 0.5f;
    const RunOutcome expected = runElements(program, Bindings{}, vx, vy);
    std::array<std::vector<uint32_t>, 4> out;
    for (auto& component : out) component.assign(kBatch, kUnwritten);
    ASSERT_EQ(native->runBatch(Bindings{}, vx.data(), vy.data(), n,
                               BatchOutput{out[0].data(), out[1].data(), out[2].data(), out[3].data()}),
              RunStatus::Ok);
    for (size_t k = 0; k < kBatch; ++k) {
      const U4 got{out[0][k], out[1][k], out[2][k], out[3][k]};
      if (k < n) {
        EXPECT_EQ(got, expected.o0[k]) << "n " << n << ", element " << k;
      } else {
        EXPECT_EQ(got, (U4{kUnwritten, kUnwritten, kUnwritten, kUnwritten})) << "n " << n << ", element " << k;
      }
    }
  }
  std::vector<float> vx(kBatch + 1, 0.5f);
  uint32_t word = kUnwritten;
  EXPECT_EQ(native->runBatch(Bindings{}, vx.data(), vx.data(), kBatch + 1, &word), RunStatus::BatchTooLarge);
  EXPECT_EQ(word, kUnwritten);
}

// A runaway element ends the batch within its budget, leaving the outputs
// alone; a budget beyond 32 bits is honoured too.
TEST_F(NativeCode, RunawayElementsAndLargeBudgets) {
  const Program program = assembleOrFail(programText(
      "dcl_literal l0, 0, 0, 0, 0\ndcl_literal l1, 1, 1, 1, 1\n"
      "dcl_input_position_interp(linear_noperspective) v0.xy__\ndcl_output_usage(generic) o0.xyzw\n",
      "ftoi r0.x, v0.x\n"
      "whileloop\n"
      "  ieq r2.x, r0.x, l0.x\n"  // element 0 never leaves
      "  break_logicalz r2.x\n"
      "  iadd r1.x, r1.x, l1.x\n"
      "endloop\n"
      "mov o0.x, r1.x\n"));
  const auto native = compileOrFail(program);
  ASSERT_NE(native, nullptr);
  std::vector<float> vx(kBatch), vy(kBatch, 0.5f);
  for (size_t k = 0; k < kBatch; ++k) vx[k] = static_cast<float>(k) + 0.5f;
  std::vector<uint32_t> out(kBatch, kUnwritten);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(native->runBatch(Bindings{}, vx.data(), vy.data(), kBatch, out.data(), 100'000'000),
            RunStatus::BudgetExceeded);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(out, std::vector<uint32_t>(kBatch, kUnwritten));
  // Without element 0 every element leaves at once.
  EXPECT_EQ(native->runBatch(Bindings{}, vx.data() + 1, vy.data() + 1, kBatch - 1, out.data(), UINT64_MAX),
            RunStatus::Ok);
  for (const uint64_t budget : {jit::kMaxNativeBudget, jit::kMaxNativeBudget + 1}) {
    EXPECT_EQ(native->runBatch(Bindings{}, vx.data() + 1, vy.data() + 1, kBatch - 1, out.data(), budget),
              RunStatus::Ok);
  }
  EXPECT_EQ(out[0], 0u);
}

// A resource with more than 2^24 rows takes the general addressing path:
// texels near and past its end, at coordinates that floats only just
// resolve, read what the executor reads.
TEST_F(NativeCode, SamplesResourcesBeyondTheSmallLimit) {
  const Program program = assembleOrFail(programText(
      "dcl_input_position_interp(linear_noperspective) v0.xy__\ndcl_output_usage(generic) o0.xyzw\n"
      "dcl_resource_id(0)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n",
      "sample_resource(0)_sampler(0) r0, v0.xy\nmov o0, r0\n"));
  const auto native = compileOrFail(program);
  ASSERT_NE(native, nullptr);
  const uint32_t rows = jit::kSmallResourceExtent + 3;
  std::vector<uint32_t> column(rows);
  for (uint32_t k = 0; k < rows; ++k) column[k] = k * 2654435761u;
  const std::vector<Resource> resources = {{column.data(), 1, rows, 1}};
  ASSERT_FALSE(jit::isSmallResource(resources[0]));
  const float last = static_cast<float>(rows - 1);
  const float ys[] = {16777214.0f, 16777215.0f, 16777216.0f, 16777218.0f, last, 2.0f * last, 3.0e9f, 1.0e30f,
                      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.5f, 1.0f, 12345.75f, -3.5f};
  std::vector<float> vx, vy;
  for (const float y : ys) {
    for (const float x : {0.5f, -1.0f, 7.0f, std::numeric_limits<float>::quiet_NaN()}) {
      vx.push_back(x);
      vy.push_back(y);
    }
  }
  expectAgreement(program, *native, Bindings{{}, resources}, vx, vy, kDefaultInstructionBudget, "large resource");
}

// Calls are expanded in place; a chain in which each function calls the
// next one twice expands past the limit and is refused with a reason.
TEST_F(NativeCode, RefusesProgramsWhoseCallsExpandTooFar) {
  std::string functions;
  constexpr int kLevels = 16;
  for (int fn = 0; fn < kLevels; ++fn) {
    functions += "func " + std::to_string(fn) + "\niadd r0.x, r0.x, l1.x\n";
    if (fn + 1 < kLevels) functions += "call " + std::to_string(fn + 1) + "\ncall " + std::to_string(fn + 1) + "\n";
    functions += "ret\n";
  }
  const Program program = assembleOrFail(programText(
      "dcl_literal l1, 1, 1, 1, 1\ndcl_output_usage(generic) o0.xyzw\n", "call 0\nmov o0, r0\n", functions));
  const Result<std::unique_ptr<CompiledProgram>> result = jit::compile(program);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message().find("expand"), std::string::npos) << result.error().message();
}

}  // namespace
}  // namespace brook::il::iltest
