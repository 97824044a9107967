// Helpers shared by the IL engine tests: assembling with a readable failure,
// building small programs, and running them over a handful of elements.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/il/bindings.h"
#include "runtime/il/executor.h"
#include "runtime/il/program.h"

namespace brook::il::iltest {

using U4 = std::array<uint32_t, 4>;

inline uint32_t f(float value) { return std::bit_cast<uint32_t>(value); }
inline uint32_t i(int32_t value) { return static_cast<uint32_t>(value); }

// Assembles `text`; on failure records a test failure showing the error and
// returns a program that does nothing.
Program assembleOrFail(std::string_view text);

// "dcl_literal lN, 0x..., ..." for a literal.
std::string literalLine(int index, const U4& value);

// A complete program: header, `declarations`, `main` (endmain added),
// `functions`, end.
std::string programText(std::string_view declarations, std::string_view main, std::string_view functions = "");

struct RunOutcome {
  RunStatus status = RunStatus::Ok;
  std::vector<U4> o0;  // one per element
};

// Runs the program for elements whose v0.xy are (vx[k], vy[k]), all four
// components of o0 stored.
RunOutcome runElements(const Program& program, const Bindings& bindings, std::span<const float> vx,
                       std::span<const float> vy, uint64_t budget = kDefaultInstructionBudget);

// Elements 0 .. n-1 with v0 = (k + 0.5, 0.5).
RunOutcome runIndexed(const Program& program, const Bindings& bindings, size_t n,
                      uint64_t budget = kDefaultInstructionBudget);

}  // namespace brook::il::iltest
