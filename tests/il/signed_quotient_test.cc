// Signed division written in IL from unsigned division and sign fix-ups,
// checked against C++ signed division. INT_MIN / -1 wraps to INT_MIN, and
// x / 0 gives the sign-adjusted 0xFFFFFFFF of udiv: -1 for x >= 0, 1 for x < 0.
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/il/il_test_programs.h"
#include "tests/il/il_test_support.h"

namespace brook::il::iltest {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

int32_t expectedQuotient(int32_t a, int32_t b) {
  if (b == 0) return a < 0 ? 1 : -1;
  if (a == kMin && b == -1) return kMin;
  return a / b;
}

TEST(SignedQuotient, MatchesCppSignedDivision) {
  std::vector<std::pair<int32_t, int32_t>> pairs = {
      {7, 2},     {-7, 2},    {7, -2},     {-7, -2},   {kMin, -1}, {kMin, 1},   {kMin, 2},
      {kMax, -1}, {kMin, kMin}, {kMax, kMin}, {1, kMin}, {0, 5},     {0, -5},     {5, 0},
      {-5, 0},    {0, 0},     {kMin, 0},   {kMax, 0},  {kMax, kMax}, {-1, kMax}, {6, 3},
  };
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int32_t> any(kMin, kMax), small(-50, 50);
  for (int k = 0; k < 150; ++k) pairs.emplace_back(any(rng), k % 2 ? any(rng) : small(rng));

  // a and b of element k sit at texel (k, 0) of resources 0 and 1.
  std::vector<uint32_t> as, bs;
  std::vector<float> vx, vy;
  for (size_t k = 0; k < pairs.size(); ++k) {
    as.push_back(i(pairs[k].first));
    bs.push_back(i(pairs[k].second));
    vx.push_back(static_cast<float>(k) + 0.5f);
    vy.push_back(0.5f);
  }
  const auto width = static_cast<uint32_t>(pairs.size());
  const std::array<Resource, 2> resources = {Resource{as.data(), width, 1, width},
                                             Resource{bs.data(), width, 1, width}};
  const Bindings bindings{{}, resources};
  const Program program = assembleOrFail(kSignedQuotientProgram);
  ASSERT_TRUE(checkBindings(program, bindings).ok());

  const RunOutcome outcome = runElements(program, bindings, vx, vy);
  ASSERT_EQ(outcome.status, RunStatus::Ok);
  for (size_t k = 0; k < pairs.size(); ++k) {
    const auto [a, b] = pairs[k];
    EXPECT_EQ(static_cast<int32_t>(outcome.o0[k][0]), expectedQuotient(a, b)) << a << " / " << b;
  }
}

}  // namespace
}  // namespace brook::il::iltest
