// Blur calls from many threads at once: every call gives exactly the words it
// gives alone, on both backends and with the "cal" backend folding its
// buffers, while another thread keeps switching between them. Built without
// the fault hook, whose lock would order the threads and could hide a race
// from the thread sanitizer this test also runs under.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "jni/blur_call.h"
#include "jni/pinned_blur.h"
#include "runtime/runtime.h"
#include "runtime/settings.h"
#include "tests/support/reference_blur.h"

namespace {

using testsupport::BlurCase;

// Under the thread sanitizer every memory access is checked, which makes a
// call tens of times slower. It finds a race from the order of accesses, not
// from how often they happen to collide, so a few calls per thread suffice
// there; the plain build makes many, to catch a wrong word by chance too.
#if defined(__SANITIZE_THREAD__)
constexpr int kCallsPerThread = 6;
constexpr int kLargeCallsPerThread = 1;
constexpr unsigned kLargeCallersBeyondCores = 0;
#else
constexpr int kCallsPerThread = 40;
constexpr int kLargeCallsPerThread = 3;
constexpr unsigned kLargeCallersBeyondCores = 2;
#endif

struct Case {
  BlurCase input;
  std::vector<int32_t> expected;  // the image after the call, from the model
  int32_t expectedCode = 0;       // a case whose transposed array is missing fails
};

BlurCase makeCase(int32_t width, int32_t height, int32_t radius, uint32_t seed) {
  BlurCase c;
  c.width = width;
  c.height = height;
  c.radius = radius;
  c.weights = testsupport::bellWeights(radius);
  c.pixels = testsupport::keyedImage(width, height, seed);
  c.transposed = testsupport::keyedImage(height, width, seed + 1);
  // A region off every edge, so both passes clip windows and skip cells.
  c.top = height / 5;
  c.left = width / 7;
  c.bottom = height - height / 6;
  c.right = width - width / 9;
  c.fillColor = static_cast<int32_t>(0x00102030u * (seed % 5 + 1));
  c.mix = static_cast<int32_t>(seed * 137 % 1001);
  return c;
}

// One call as the entry point makes it once the arrays are pinned: the image
// afterwards and the record's code.
std::pair<std::vector<int32_t>, int32_t> call(const BlurCase& in) {
  std::vector<int32_t> pixels = in.pixels;
  std::vector<int32_t> transposed = in.transposed;
  const BlurCall blur{in.radius, in.width, in.height, in.top, in.left, in.bottom, in.right,
                      in.fillColor, in.mix};
  ErrorRecord record;
  runPinnedBlur(record, blur, in.weights.data(), pixels.data(),
                transposed.empty() ? nullptr : transposed.data());
  return {std::move(pixels), record.code};
}

bool callMatches(const Case& c) {
  const auto [pixels, code] = call(c.input);
  return code == c.expectedCode && pixels == c.expected;
}

// Sizes from one element to more than the CPU backend keeps on the calling
// thread (65,536 elements), so calls share the worker pool too.
std::vector<Case> mixedCases() {
  const struct {
    int32_t width, height, radius;
  } shapes[] = {{1, 1, 0},   {9, 7, 2},    {64, 64, 10},  {33, 80, 1},  {120, 45, 17},
                {256, 256, 10}, {300, 260, 4}, {77, 333, 25}, {5, 200, 100}};
  std::vector<Case> cases;
  uint32_t seed = 11;
  for (const auto& s : shapes) {
    Case c{makeCase(s.width, s.height, s.radius, seed++), {}, 0};
    c.expected = testsupport::referenceBlur(c.input).pixels;
    cases.push_back(std::move(c));
  }
  // Passed without a work array, the call fails at the read check after the
  // image was prepared; the model does not cover that, a call alone does
  // (it stops before either kernel is made).
  Case failing{makeCase(40, 30, 3, seed), {}, BR_ERROR_INVALID_PARAMETER};
  failing.input.transposed.clear();
  failing.expected = call(failing.input).first;
  cases.push_back(std::move(failing));
  return cases;
}

class ConcurrentCalls : public ::testing::Test {
 protected:
  void TearDown() override {
    brook::Runtime& runtime = *brook::Runtime::getInstance();
    runtime.selectBackend("cpu");
    runtime.setMaxRowLength(brook::kDefaultMaxRowLength);
  }
};

TEST_F(ConcurrentCalls, EveryCallGivesItsOwnResultWhileTheBackendKeepsChanging) {
  const std::vector<Case> cases = mixedCases();
  constexpr int kThreads = 12;

  // The threads start together on the "cal" backend, so that the first calls
  // of the process race to make the kernel objects and the pass programs.
  brook::Runtime& runtime = *brook::Runtime::getInstance();
  ASSERT_TRUE(runtime.selectBackend("cal"));
  std::barrier start(kThreads + 1);
  std::atomic<int> running{kThreads};
  std::vector<std::vector<std::string>> wrong(kThreads);
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kCallsPerThread; ++i) {
        const size_t which = static_cast<size_t>(t * 7 + i * 5) % cases.size();
        if (!callMatches(cases[which])) {
          wrong[t].push_back("thread " + std::to_string(t) + " call " + std::to_string(i) + " case " +
                             std::to_string(which));
        }
      }
      running.fetch_sub(1);
    });
  }
  // Each run reads the backend and the row length once when it starts, so
  // switching under running calls changes which backend the next run takes.
  start.arrive_and_wait();
  int setting = 0;
  while (running.load() > 0) {
    switch (setting++ % 3) {
      case 0: runtime.selectBackend("cpu"); break;
      case 1: runtime.selectBackend("cal"); runtime.setMaxRowLength(brook::kDefaultMaxRowLength); break;
      case 2: runtime.selectBackend("cal"); runtime.setMaxRowLength(61); break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (std::thread& c : callers) c.join();
  for (const auto& w : wrong) {
    for (const std::string& text : w) ADD_FAILURE() << text;
  }

  // And alone, after all that, every case still gives the same words.
  for (const char* backend : {"cpu", "cal"}) {
    ASSERT_TRUE(runtime.selectBackend(backend));
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_TRUE(callMatches(cases[i])) << backend << " case " << i;
  }
}

// Large calls that all go to the worker pool at once, from more threads than
// there are cores: none waits for another to finish its run, and all agree.
TEST_F(ConcurrentCalls, LargeCallsShareTheWorkerPool) {
  const unsigned threads = std::max(4u, std::thread::hardware_concurrency() + kLargeCallersBeyondCores);
  Case big{makeCase(640, 480, 10, 5), {}, 0};
  big.expected = testsupport::referenceBlur(big.input).pixels;
  std::atomic<int> wrong{0};
  std::vector<std::thread> callers;
  for (unsigned t = 0; t < threads; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < kLargeCallsPerThread; ++i) wrong += callMatches(big) ? 0 : 1;
    });
  }
  for (std::thread& c : callers) c.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
