/*
 * Turns IL source text into programs and runs them on the executor, gathering o0 per element;
 * runIndexed only makes up positions and leaves the run to runElements.
 */
#include "tests/il/il_test_support.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "runtime/il/assembler.h"

namespace brook::il::iltest {

Program assembleOrFail(std::string_view text) {
  Result<Program> result = assemble(text);
  if (!result) {
    // ADD_FAILURE does not end the test, so a caller that must stop checks HasFailure() itself.
    ADD_FAILURE() << "assemble failed: " << result.error().message() << "\n--- program ---\n" << text;
    // A program that does nothing, so that the test can go on.
    return assemble(programText("", "")).value();
  }
  return std::move(result).value();
}

std::string literalLine(int index, const U4& value) {
  // At most 73 characters are needed: 13 of prefix, 11 of index, 48 for the words and a newline.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "dcl_literal l%d, 0x%08X, 0x%08X, 0x%08X, 0x%08X\n", index, value[0],
                value[1], value[2], value[3]);
  return buffer;
}

// The pieces are joined as they are, so each non-empty one must end in a newline.
std::string programText(std::string_view declarations, std::string_view main, std::string_view functions) {
  std::string text = "il_ps_2_0\n";
  text += declarations;
  text += main;
  text += "endmain\n";
  text += functions;
  text += "end\n";
  return text;
}

// The element count comes from vx alone; vy must be at least as long.
RunOutcome runElements(const Program& program, const Bindings& bindings, std::span<const float> vx,
                       std::span<const float> vy, uint64_t budget) {
  const size_t n = vx.size();
  std::array<std::vector<uint32_t>, 4> out;
  // The fill makes a word the run never wrote stand out from a computed 0.
  for (auto& component : out) component.assign(n, 0xCDCDCDCDu);
  Executor executor;
  RunOutcome outcome;
  outcome.status = executor.run(program, bindings, vx.data(), vy.data(), n,
                                BatchOutput{out[0].data(), out[1].data(), out[2].data(), out[3].data()}, budget);
  // Filled whatever the status, so check that first.
  for (size_t k = 0; k < n; ++k) outcome.o0.push_back(U4{out[0][k], out[1][k], out[2][k], out[3][k]});
  return outcome;
}

RunOutcome runIndexed(const Program& program, const Bindings& bindings, size_t n, uint64_t budget) {
  std::vector<float> vx(n), vy(n, 0.5f);
  // Element 3 gets 3.5, which ftoi turns back into 3.
  for (size_t k = 0; k < n; ++k) vx[k] = static_cast<float>(k) + 0.5f;
  return runElements(program, bindings, vx, vy, budget);
}

}  // namespace brook::il::iltest
