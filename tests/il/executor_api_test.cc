// The executor's interface: batch sizes, inputs and outputs, state between
// batches, and one Program shared by Executors on several threads.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/il/executor.h"
#include "tests/il/il_test_programs.h"
#include "tests/il/il_test_support.h"

namespace brook::il::iltest {
namespace {

// v0 is declared with all four components, which lets the first test read v0.z although a batch
// supplies x and y alone.
constexpr std::string_view kDeclarations =
    "dcl_literal l1, 1, 1, 1, 1\n"
    "dcl_input_position_interp(linear_noperspective) v0.xyzw\n"
    "dcl_output_usage(generic) o0.xyzw\n";

TEST(ExecutorBatch, SizesUpToKBatch) {
  const Program program = assembleOrFail(programText(kDeclarations, "ftoi o0.x, v0.x\nmov o0.yzw, v0\n"));
  Executor executor;
  // One element longer than a batch, so that x[n] can still be checked at n = kBatch and the
  // oversized call below has inputs for all its elements.
  std::vector<float> vx(kBatch + 1), vy(kBatch + 1);
  for (size_t k = 0; k <= kBatch; ++k) {
    vx[k] = static_cast<float>(k);
    // Element 0 gets -0.0, whose word differs from that of 0.0.
    vy[k] = -static_cast<float>(k);
  }
  for (size_t n : {size_t{0}, size_t{1}, size_t{63}, kBatch}) {
    std::vector<uint32_t> x(kBatch + 1, 0xEEEE), y(kBatch + 1, 0xEEEE), z(kBatch + 1, 0xEEEE);
    ASSERT_EQ(executor.runBatch(program, Bindings{}, vx.data(), vy.data(), n, BatchOutput{x.data(), y.data(), z.data()}),
              RunStatus::Ok);
    for (size_t k = 0; k < n; ++k) {
      EXPECT_EQ(x[k], k);
      EXPECT_EQ(y[k], f(vy[k]));
      EXPECT_EQ(z[k], 0u) << "v0.z reads 0";
    }
    EXPECT_EQ(x[n], 0xEEEEu) << "nothing is stored past element n";
  }
  std::vector<uint32_t> out(kBatch + 1);
  // An oversized batch is refused through the status instead of being cut down to kBatch.
  EXPECT_EQ(executor.runBatch(program, Bindings{}, vx.data(), vy.data(), kBatch + 1, out.data()),
            RunStatus::BatchTooLarge);
}

// An empty batch of a program that calls a function with a branch at its top
// level: nothing runs, nothing is stored, and the executor stays usable.
TEST(ExecutorBatch, AnEmptyBatchOfACallingProgramRunsNothing) {
  const Program program = assembleOrFail(programText(kDeclarations, "call 1\n",
                                                     "func 1\n"
                                                     "if_logicalnz l1.x\nmov o0.x, l1.x\nendif\n"
                                                     "ret\n"));
  Executor executor;
  std::vector<float> vx(kBatch, 0.5f), vy(kBatch, 0.5f);
  std::vector<uint32_t> out(kBatch, 0xEEEE);
  EXPECT_EQ(executor.runBatch(program, Bindings{}, vx.data(), vy.data(), 0, out.data()), RunStatus::Ok);
  EXPECT_EQ(out[0], 0xEEEEu);
  // The same executor runs again after the empty batch. l1.x is nonzero, so all three elements
  // take the branch in the function and store 1.
  EXPECT_EQ(executor.runBatch(program, Bindings{}, vx.data(), vy.data(), 3, out.data()), RunStatus::Ok);
  EXPECT_EQ(out[2], 1u);
}

TEST(ExecutorBatch, TemporariesAndOutputStartAtZeroInEveryBatch) {
  // The program adds 1 to a register it never set. If r7 survived between batches, the three runs
  // would give 1, 2 and 3 instead of 1 each time.
  const Program program =
      assembleOrFail(programText(kDeclarations, "iadd r7.x, r7.x, l1.x\niadd o0.x, r7.x, r7.y\n"));
  Executor executor;
  for (int run = 0; run < 3; ++run) {
    // The program never writes o0.w, so the 0xEEEE filler must be replaced by the zero the output
    // starts from.
    std::vector<uint32_t> x(4), w(4, 0xEEEE);
    // The positions may be null here because the program declares v0 but does not read it. The
    // null y and z outputs ask for those components not to be stored.
    ASSERT_EQ(executor.runBatch(program, Bindings{}, nullptr, nullptr, 4, BatchOutput{x.data(), nullptr, nullptr, w.data()}),
              RunStatus::Ok);
    EXPECT_EQ(x, (std::vector<uint32_t>(4, 1)));
    EXPECT_EQ(w, (std::vector<uint32_t>(4, 0)));
  }
}

TEST(ExecutorBatch, OneExecutorRunsProgramsOfDifferentSizes) {
  const Program small = assembleOrFail(programText(kDeclarations, "mov o0.x, l1.x\n"));
  // r200 is never written and reads 0, so r255.x becomes 0 + 1 and both programs give the same
  // answer.
  const Program large = assembleOrFail(programText(kDeclarations, "iadd r255.x, r200.x, l1.x\nmov o0.x, r255.x\n"));
  Executor executor;
  // Going up to r255 and back to a program without temporaries checks that the executor adapts its
  // register storage in both directions.
  for (const Program* program : {&small, &large, &small}) {
    uint32_t x = 0;
    ASSERT_EQ(executor.runBatch(*program, Bindings{}, nullptr, nullptr, 1, &x), RunStatus::Ok);
    EXPECT_EQ(x, 1u);
  }
}

TEST(ExecutorThreads, ASharedProgramGivesTheSameResultsOnEveryThread) {
  const Program program = assembleOrFail(kNestedCallProgram);
  constexpr size_t kElements = 1000;
  const RunOutcome reference = runIndexed(program, Bindings{}, kElements);
  ASSERT_EQ(reference.status, RunStatus::Ok);

  // Sized before the threads start: each thread writes through a reference to its own element, so
  // the vector must not grow, and no lock is needed.
  std::vector<RunOutcome> outcomes(8);
  std::vector<std::thread> threads;
  for (RunOutcome& outcome : outcomes) {
    threads.emplace_back([&program, &outcome] {
      // Five repeats make it likelier that the threads really overlap while reading the shared
      // program.
      for (int repeat = 0; repeat < 5; ++repeat) outcome = runIndexed(program, Bindings{}, kElements);
    });
  }
  // All threads are joined before their outcomes are read.
  for (std::thread& thread : threads) thread.join();
  for (const RunOutcome& outcome : outcomes) {
    EXPECT_EQ(outcome.status, RunStatus::Ok);
    EXPECT_EQ(outcome.o0, reference.o0);
  }
}

TEST(ExecutorRun, StopsAtTheFirstBatchOverBudget) {
  // Elements from 100 on loop forever.
  const Program program = assembleOrFail(programText(
      "dcl_literal l1, 100, 100, 100, 100\n"
      "dcl_input_position_interp(linear_noperspective) v0.x\n"
      "dcl_output_usage(generic) o0.x\n",
      "ftoi r0.x, v0.x\n"
      "ilt r1.x, r0.x, l1.x\n"
      "whileloop\n"
      "  break_logicalnz r1.x\n"
      "endloop\n"
      "mov o0.x, r0.x\n"));
  // Elements 0 to 99 have r1.x set and leave the loop on the first pass, so this run stays far
  // below the budget.
  EXPECT_EQ(runIndexed(program, Bindings{}, 100, 1000).status, RunStatus::Ok);
  const RunOutcome outcome = runIndexed(program, Bindings{}, 300, 1000);
  EXPECT_EQ(outcome.status, RunStatus::BudgetExceeded);
  // Holds as long as elements 63 and 100 fall into different batches, so a change of kBatch can
  // affect this check.
  EXPECT_EQ(outcome.o0[63][0], 63u) << "batches before the failing one are stored";
  EXPECT_EQ(toString(outcome.status), "instruction budget exceeded");
}

}  // namespace
}  // namespace brook::il::iltest
