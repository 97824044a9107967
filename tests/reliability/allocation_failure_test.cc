// Every allocation of a blur call fails in turn: each case must end as a
// clean std::bad_alloc (which the entry point turns into OutOfMemoryError) or
// as a stream failure, with every stream dropped and nothing leaked.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "jni/host_preparation.h"
#include "jni/pinned_blur.h"
#include "pipeline/blur_pipeline.h"
#include "runtime/runtime.h"
#include "runtime/testing/fault_hook.h"
#include "tests/reliability/counting_allocator.h"
#include "tests/support/blur_harness.h"
#include "tests/support/reference_blur.h"

namespace {

using testsupport::BlurCase;

BlurCase aCall() {
  BlurCase c;
  c.width = 400;  // large enough that the runs are spread over the pool
  c.height = 200;
  c.radius = 3;
  c.weights = testsupport::bellWeights(3);
  c.pixels = testsupport::keyedImage(400, 200, 1);
  c.transposed = testsupport::keyedImage(200, 400, 2);
  c.top = 2;
  c.left = 3;
  c.bottom = 198;
  c.right = 390;
  c.fillColor = 0x00102030;
  c.mix = 800;
  return c;
}

class AllocationFailure : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_TRUE(brook::Runtime::getInstance()->selectBackend(GetParam())); }
  void TearDown() override { brook::Runtime::getInstance()->selectBackend("cpu"); }
};

// On one thread, so that the allocations of a call are the same every time
// (a pool thread that joins late makes its per-thread scratch once).
TEST_P(AllocationFailure, EveryAllocationOfACallFailsInTurnAndNothingLeaks) {
  const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  const BlurCase c = aCall();
  const auto expected = testsupport::referenceBlur(c).pixels;
  // Warm up: first-use objects (kernel objects, assembled programs, per-thread
  // scratch of every pool thread) are made once and kept by design.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(testsupport::runPipeline(c).pixels, expected);

  // What the host finds in the image array after any failure.
  const BlurCall call{c.radius, c.width, c.height, c.top, c.left, c.bottom, c.right, c.fillColor, c.mix};
  std::vector<int32_t> prepared = c.pixels;
  prepareImage(call, prepared.data());

  int failures = 0, streamFailures = 0, successes = 0;
  for (uint64_t n = 1;; ++n) {
    const int64_t liveBefore = reliability::liveAllocations();
    const int64_t streamsBefore = brook::testing::liveStreamCount();
    bool threw = false, invalidStream = false, correct = false, leftPrepared = false;
    int32_t code = 0;
    {
      // The harness's own arrays are made before arming, and all of them are
      // gone again before the live allocations are compared.
      testsupport::PipelineRun result{{}, c.pixels, c.transposed};
      result.record.message.reserve(64);
      reliability::failAllocation(n);
      try {
        runPinnedBlur(result.record, call, c.weights.data(), result.pixels.data(), result.transposed.data());
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      reliability::failAllocation(0);
      code = result.record.code;
      invalidStream = result.record.message == "Invalid stream\n";
      correct = result.pixels == expected;
      leftPrepared = result.pixels == prepared;
    }
    EXPECT_EQ(brook::testing::liveStreamCount(), streamsBefore) << "allocation " << n;
    EXPECT_EQ(reliability::liveAllocations(), liveBefore) << "allocation " << n << " leaked";
    if (threw || code != 0) {
      EXPECT_TRUE(leftPrepared) << "allocation " << n << ": the image array holds the prepared image";
    }
    if (threw) {
      ++failures;
    } else if (code != 0) {
      ++streamFailures;
      EXPECT_EQ(code, 6) << "allocation " << n;
      EXPECT_TRUE(invalidStream) << "allocation " << n;
    } else {
      // The failing allocation was past the end of the call: it succeeded.
      EXPECT_TRUE(correct) << "allocation " << n;
      ++successes;
      break;
    }
    ASSERT_LT(n, 10000u) << "a call should not make this many allocations";
  }
  // Each failure was either a clean exception or a reported stream failure.
  EXPECT_GT(failures + streamFailures, 3);
  std::cout << "[ " << GetParam() << " ] allocations per call failed in turn: "
            << failures + streamFailures << " (" << failures << " as bad_alloc, " << streamFailures
            << " as stream failures)\n";
}

TEST_P(AllocationFailure, NoAllocationIsLeftBehindByACall) {
  const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
  const BlurCase c = aCall();
  for (int i = 0; i < 20; ++i) testsupport::runPipeline(c);
  BlurCase input = c;
  testsupport::PipelineRun result{{}, input.pixels, input.transposed};
  const int64_t before = reliability::liveAllocations();
  for (int i = 0; i < 50; ++i) {
    ErrorRecord record;
    runBlurPipeline(record, input.radius, input.weights.data(), result.pixels.data(),
                    result.transposed.data(), input.width, input.height, input.top, input.left,
                    input.bottom, input.right, input.fillColor, input.mix);
    ASSERT_EQ(record.code, 0);
  }
  EXPECT_EQ(reliability::liveAllocations(), before);
}

// With the whole pool running the passes: each failure of the caller's
// allocations still ends as an exception or a stream failure.
TEST_P(AllocationFailure, FailuresWhileThePoolRunsReachTheCaller) {
  const BlurCase c = aCall();
  const auto expected = testsupport::referenceBlur(c).pixels;
  for (int i = 0; i < 5; ++i) testsupport::runPipeline(c);
  const int64_t streamsBefore = brook::testing::liveStreamCount();
  for (uint64_t n = 1; n < 200; ++n) {
    reliability::failAllocation(n);
    try {
      const auto run = testsupport::runPipeline(c);
      reliability::failAllocation(0);
      if (run.record.code == 0) {
        EXPECT_EQ(run.pixels, expected) << "allocation " << n;
      }
    } catch (const std::bad_alloc&) {
      reliability::failAllocation(0);
    }
    EXPECT_EQ(brook::testing::liveStreamCount(), streamsBefore) << "allocation " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, AllocationFailure, ::testing::Values("cpu", "cal"),
                         [](const auto& param) { return std::string(param.param); });

}  // namespace
