// Arbitrary input never crashes the assembler, and whatever it accepts dumps,
// reassembles to an equal program, and runs to completion (or to its budget)
// without reading outside its bindings. Run under the sanitizers to make the
// last point meaningful.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/il/assembler.h"
#include "runtime/il/dumper.h"
#include "runtime/il/limits.h"
#include "tests/il/il_test_programs.h"
#include "tests/il/il_test_support.h"

namespace brook::il::iltest {
namespace {

int lineCount(std::string_view text) {
  int lines = 1;
  for (char ch : text) lines += ch == '\n';
  return lines;
}

// Checks one input end to end; returns whether it assembled.
bool exercise(const std::string& text) {
  const Result<Program> result = assemble(text);
  if (!result) {
    const Error& error = result.error();
    EXPECT_GE(error.line, 1) << error.message();
    EXPECT_LE(error.line, lineCount(text) + 1) << error.message();
    EXPECT_GE(error.column, 1) << error.message();
    EXPECT_FALSE(error.description.empty());
    return false;
  }
  const Program& program = result.value();
  const std::string dumped = dump(program);
  const Result<Program> again = assemble(dumped);
  EXPECT_TRUE(again.ok() && again.value() == program) << "round trip failed for:\n" << text;

  // Any declared resource reads a 3x2 image with row pitch 4; cb0 is as large
  // as declared.
  static const uint32_t texels[8] = {1, 2, 3, 0, 4, 5, 6, 0};
  const std::vector<Resource> resources(kMaxResources, Resource{texels, 3, 2, 4});
  const std::vector<U4> cb0(program.constantCount, U4{0x3F800000, 7, 0xFFFFFFFF, 0x80000000});
  const Bindings bindings{cb0, resources};
  EXPECT_TRUE(checkBindings(program, bindings).ok());
  const RunOutcome outcome = runIndexed(program, bindings, 70, 5000);
  EXPECT_NE(outcome.status, RunStatus::BatchTooLarge);
  return true;
}

std::string mutate(std::string text, std::mt19937& rng) {
  static constexpr std::string_view kFragments[] = {
      "if_logicalnz r0.x\n", "if_logicalz l1\n", "else\n", "endif\n", "whileloop\n", "endloop\n",
      "break_logicalz r1.x\n", "break_logicalnz r2\n", "call 1\n", "call 0\n", "func 1\n", "func 2\n", "ret\n",
      "endmain\n", "end\n", "-", "_neg(xz)", ".xyzw", ".x__w", ".yx", "l0", "l1.y", "r255", "r256", "cb0[1]",
      "cb0[9999]", "v0.z", "o0", "99999999999", "0x", ",", "(", ")", "sample_resource(0)_sampler(0) r1, v0\n",
      "udiv r3, r1, r2\n", "dcl_cb cb0[3]\n", "dcl_literal l1, 1, 2, 3, 4\n", std::string_view("\0", 1), "\t",
  };
  std::uniform_int_distribution<size_t> kind(0, 5);
  const auto position = [&] { return std::uniform_int_distribution<size_t>(0, text.size())(rng); };
  switch (kind(rng)) {
    case 0:  // overwrite one byte with any byte
      if (!text.empty()) text[position() % text.size()] = static_cast<char>(rng() & 0xFF);
      break;
    case 1: {  // delete a short range
      const size_t at = position();
      text.erase(at, std::uniform_int_distribution<size_t>(1, 12)(rng));
      break;
    }
    case 2:  // insert a fragment of the language
      text.insert(position(), kFragments[rng() % std::size(kFragments)]);
      break;
    case 3: {  // duplicate a line
      const size_t at = text.rfind('\n', position());
      const size_t start = at == std::string::npos ? 0 : at + 1;
      const size_t end = text.find('\n', start);
      text.insert(start, text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1));
      break;
    }
    case 4:  // a NUL byte
      text.insert(position(), 1, '\0');
      break;
    default: {  // replace a digit run's digit with another digit
      const size_t at = text.find_first_of("0123456789", position());
      if (at != std::string::npos) text[at] = static_cast<char>('0' + rng() % 10);
      break;
    }
  }
  return text;
}

TEST(Robustness, MutatedProgramsAreRejectedCleanlyOrRunSafely) {
  std::mt19937 rng(2024);
  int accepted = 0, total = 0;
  for (std::string_view seed : kTestPrograms) {
    for (int k = 0; k < 1500; ++k) {
      std::string text(seed);
      const int mutations = 1 + static_cast<int>(rng() % 3);
      for (int m = 0; m < mutations; ++m) text = mutate(std::move(text), rng);
      accepted += exercise(text);
      ++total;
      if (HasFailure()) return;
    }
  }
  // Most single mutations keep a program valid; this keeps the test honest
  // about exercising the executor as well as the error paths.
  EXPECT_GT(accepted, total / 20);
}

TEST(Robustness, RandomBytesAreRejectedWithAPosition) {
  std::mt19937 rng(99);
  const std::string alphabet = "il_ps20 \n\t,.;/-()[]xyzw_rlvocb0123456789abcdefghijklmnopqrstuvw\r";
  for (int k = 0; k < 3000; ++k) {
    std::string text = k % 3 == 0 ? "il_ps_2_0\n" : "";
    const size_t length = rng() % 300;
    for (size_t c = 0; c < length; ++c) {
      text += (rng() % 8 == 0) ? static_cast<char>(rng() & 0xFF) : alphabet[rng() % alphabet.size()];
    }
    exercise(text);
    if (HasFailure()) return;
  }
}

TEST(Robustness, LargeInputsStayWithinLimits) {
  EXPECT_FALSE(exercise("il_ps_2_0\n" + std::string(1 << 20, 'a') + "\n"));
  EXPECT_FALSE(exercise(std::string(200000, '\n')));
  EXPECT_TRUE(exercise("il_ps_2_0\n" + std::string(100000, '\n') + "; " + std::string(10000, 'x') + "\n" +
                       "endmain\nend\n"));
  std::string nested = "il_ps_2_0\ndcl_literal l0, 0, 0, 0, 0\n";
  for (int k = 0; k < 10000; ++k) nested += "if_logicalnz l0.x\n";
  const Result<Program> deep = assemble(nested + "endmain\nend\n");
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().message().find("nested deeper"), std::string::npos);
}

}  // namespace
}  // namespace brook::il::iltest
