// The pipeline driver: success, and every failure with its check number.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "jni/host_preparation.h"
#include "jni/pinned_blur.h"
#include "pipeline/blur_pipeline.h"
#include "runtime/runtime.h"
#include "runtime/testing/fault_hook.h"
#include "tests/support/blur_harness.h"
#include "tests/support/reference_blur.h"

namespace {

using brook::testing::FaultPlan;
using testsupport::BlurCase;

const std::string kRead = "Stream Read : Stream can't read from a NULL pointer\n";
const std::string kInvalid = "Invalid stream\n";

BlurCase smallCase() {
  BlurCase c;
  c.width = 9;
  c.height = 7;
  c.radius = 2;
  c.weights = testsupport::bellWeights(2);
  c.pixels = testsupport::keyedImage(9, 7, 5);
  c.transposed = testsupport::keyedImage(7, 9, 6);
  c.top = 1;
  c.left = 2;
  c.bottom = 6;
  c.right = 8;
  c.fillColor = static_cast<int32_t>(0x00336699);
  c.mix = 500;
  return c;
}

// Every test runs on both backends.
class Pipeline : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(brook::Runtime::getInstance()->selectBackend(GetParam()));
    liveBefore_ = brook::testing::liveStreamCount();
  }
  void TearDown() override {
    brook::testing::disarmFaults();
    brook::Runtime::getInstance()->selectBackend("cpu");
    EXPECT_EQ(brook::testing::liveStreamCount(), liveBefore_) << "every stream reference dropped";
  }

 private:
  int64_t liveBefore_ = 0;
};

TEST_P(Pipeline, SuccessLeavesTheRecordAsItWas) {
  const BlurCase c = smallCase();
  const auto run = testsupport::runPipeline(c);
  EXPECT_EQ(run.record.code, 0);
  EXPECT_EQ(run.record.message, "");
  EXPECT_EQ(run.record.file, "");
  EXPECT_EQ(run.record.line, 0);
  EXPECT_EQ(run.pixels, testsupport::referenceBlur(c).pixels);
}

TEST_P(Pipeline, FileTextIsTheBlurNameWithTheDriverExtension) {
  EXPECT_EQ(std::string(blurPipelineFileText()), ".\\atiGaussianBlur.cc");
}

BlurCall callOf(const BlurCase& c) {
  return {c.radius, c.width, c.height, c.top, c.left, c.bottom, c.right, c.fillColor, c.mix};
}

// What a preparation of both arrays in place leaves in them.
struct Prepared {
  std::vector<int32_t> pixels, transposed;
};
Prepared preparedArrays(const BlurCase& c) {
  Prepared p{c.pixels, c.transposed};
  prepareImage(callOf(c), p.pixels.data());
  prepareWorkArray(callOf(c), p.transposed.data());
  return p;
}

struct Fault {
  const char* what;
  FaultPlan plan;
  int32_t code;
  std::string message;  // empty: any non-empty text
  int32_t line;
};

TEST_P(Pipeline, EveryFailureReportsItsCheckNumberAndTheFirstOneWins) {
  auto plan = [](uint32_t create, uint32_t read, uint32_t write, uint32_t run, uint32_t on,
                 uint32_t alsoOn = 0) { return FaultPlan{create, read, write, run, on, alsoOn}; };
  const std::string runText = "Kernel Run : injected run fault\n";
  const std::string readText = "Stream Read : injected read fault\n";
  const Fault faults[] = {
      {"no weights stream", plan(1, 0, 0, 0, 0), 6, kInvalid, 37},
      {"no image stream", plan(2, 0, 0, 0, 0), 6, kInvalid, 38},
      {"no transposed stream", plan(3, 0, 0, 0, 0), 6, kInvalid, 39},
      {"weights read fails", plan(0, 1, 0, 0, 0), BR_ERROR_READ, readText, 37},
      {"image read fails", plan(0, 2, 0, 0, 0), BR_ERROR_READ, readText, 38},
      {"transposed read fails", plan(0, 3, 0, 0, 0), BR_ERROR_READ, readText, 39},
      {"first pass fails on weights", plan(0, 0, 0, 1, 1), BR_ERROR_KERNEL, runText, 49},
      {"first pass fails on image", plan(0, 0, 0, 1, 2), BR_ERROR_KERNEL, runText, 50},
      {"first pass fails on transposed", plan(0, 0, 0, 1, 3), BR_ERROR_KERNEL, runText, 51},
      {"second pass fails on weights", plan(0, 0, 0, 2, 1), BR_ERROR_KERNEL, runText, 57},
      {"second pass fails on image", plan(0, 0, 0, 2, 2), BR_ERROR_KERNEL, runText, 58},
      {"second pass fails on transposed", plan(0, 0, 0, 2, 3), BR_ERROR_KERNEL, runText, 59},
      {"write-back fails", plan(0, 0, 2, 0, 0), BR_ERROR_WRITE, "Stream Write : injected write fault\n", 63},
      {"two streams fail in one pass: the earlier is reported", plan(0, 0, 0, 1, 3, 2),
       BR_ERROR_KERNEL, runText, 50},
      {"a creation failure wins over a later read failure", plan(2, 3, 0, 0, 0), 6, kInvalid, 38},
  };
  const BlurCase c = smallCase();
  const Prepared prepared = preparedArrays(c);
  for (const Fault& f : faults) {
    brook::testing::armFaults(f.plan);
    const auto run = testsupport::runPipeline(c);
    brook::testing::disarmFaults();
    EXPECT_EQ(run.record.code, f.code) << f.what;
    EXPECT_EQ(run.record.message, f.message) << f.what;
    EXPECT_EQ(run.record.file, ".\\atiGaussianBlur.cc") << f.what;
    EXPECT_EQ(run.record.line, f.line) << f.what;
    // Not written back (a failed write-back copies nothing): the image
    // array holds the prepared image, although the call prepared it only on
    // its way into the image stream.
    EXPECT_EQ(run.pixels, prepared.pixels) << f.what;
    EXPECT_EQ(run.transposed, prepared.transposed) << f.what;
  }
}

TEST_P(Pipeline, AnExceptionFromAPassLeavesThePreparedImage) {
  const BlurCase c = smallCase();
  const Prepared prepared = preparedArrays(c);
  for (const uint32_t run : {1u, 2u}) {
    FaultPlan plan;
    plan.outOfMemoryInRun = run;
    brook::testing::armFaults(plan);
    std::vector<int32_t> pixels = c.pixels, transposed = c.transposed;
    ErrorRecord record;
    EXPECT_THROW(runPinnedBlur(record, callOf(c), c.weights.data(), pixels.data(), transposed.data()),
                 std::bad_alloc);
    brook::testing::disarmFaults();
    EXPECT_EQ(pixels, prepared.pixels) << "run " << run;
    EXPECT_EQ(transposed, prepared.transposed) << "run " << run;
  }
}

// The image stream is read with the preparation applied, the work array's
// copy leaves out the first pass's domain, and the write-back copies only the
// prepared band: every region must still give the reference's words in both
// arrays, on an image large enough to be copied in blocks on the pool. The
// stream storage is first left full of another image's words, and the work
// array holds words no pass may read inside the first pass's domain, so a
// copy that leaves out too much shows.
TEST_P(Pipeline, RegionsThatLeavePartsOfTheArraysUncopiedGiveTheReferenceResult) {
  const int32_t width = 700, height = 450;  // 1.2 MiB per stream
  const struct {
    const char* what;
    int32_t top, left, bottom, right;
  } regions[] = {
      {"whole image", 0, 0, height, width},
      {"inside, margins on every side", 40, 100, 300, 650},
      {"touching the left and top edges", 0, 0, 17, 333},
      {"touching the right and bottom edges", 200, 690, height, width},
      {"one row", 222, 0, 223, width},
      {"one column", 0, 350, height, 351},
      {"empty", 100, 100, 100, 200},
  };
  BlurCase other;
  other.width = width;
  other.height = height;
  other.radius = 3;
  other.weights = testsupport::bellWeights(3);
  other.pixels = testsupport::keyedImage(width, height, 77);
  other.transposed = testsupport::keyedImage(height, width, 78);
  other.bottom = height;
  other.right = width;
  for (const auto& r : regions) {
    testsupport::runPipeline(other);  // leaves its words in the kept stream storage
    BlurCase c = other;
    c.pixels = testsupport::keyedImage(width, height, 5);
    c.transposed = testsupport::keyedImage(height, width, 6);
    c.top = r.top;
    c.left = r.left;
    c.bottom = r.bottom;
    c.right = r.right;
    c.fillColor = static_cast<int32_t>(0x00336699);
    c.mix = 700;
    const auto expected = testsupport::referenceBlur(c);
    const auto run = testsupport::runPipeline(c);
    EXPECT_EQ(run.record.code, 0) << r.what;
    EXPECT_EQ(run.pixels, expected.pixels) << r.what;
    EXPECT_EQ(run.transposed, preparedArrays(c).transposed) << r.what << ": the work array as prepared";

    // The driver's other form, over arrays prepared in place beforehand.
    Prepared plain = preparedArrays(c);
    ErrorRecord record;
    runBlurPipeline(record, c.radius, c.weights.data(), plain.pixels.data(), plain.transposed.data(), c.width,
                    c.height, c.top, c.left, c.bottom, c.right, c.fillColor, c.mix);
    EXPECT_EQ(record.code, 0) << r.what;
    EXPECT_EQ(plain.pixels, expected.pixels) << r.what << ", prepared beforehand";
  }
}

TEST_P(Pipeline, NullHostArraysAreReadFailuresOfTheirStreams) {
  BlurCase c = smallCase();
  std::vector<int32_t> pixels = c.pixels;
  ErrorRecord record;
  runBlurPipeline(record, c.radius, c.weights.data(), nullptr, c.transposed.data(), c.width, c.height,
                  c.top, c.left, c.bottom, c.right, c.fillColor, c.mix);
  EXPECT_EQ(record.code, 6);
  EXPECT_EQ(record.message, kRead);
  EXPECT_EQ(record.line, 38);

  ErrorRecord both;
  runBlurPipeline(both, c.radius, nullptr, nullptr, nullptr, c.width, c.height, c.top, c.left,
                  c.bottom, c.right, c.fillColor, c.mix);
  EXPECT_EQ(both.line, 37) << "the weights stream is checked first";
  EXPECT_EQ(both.message, kRead);

  ErrorRecord last;
  runBlurPipeline(last, c.radius, c.weights.data(), pixels.data(), nullptr, c.width, c.height, c.top,
                  c.left, c.bottom, c.right, c.fillColor, c.mix);
  EXPECT_EQ(last.line, 39);
  EXPECT_EQ(pixels, c.pixels) << "nothing written back";
}

TEST_P(Pipeline, NegativeRadiusIsAnInvalidWeightsStream) {
  for (const int32_t radius : {-1, -2, -1000, -(1 << 30)}) {
    BlurCase c = smallCase();
    c.radius = radius;
    const auto run = testsupport::runPipeline(c);
    EXPECT_EQ(run.record.code, 6) << radius;
    EXPECT_EQ(run.record.message, kInvalid) << radius;
    EXPECT_EQ(run.record.line, 37) << radius;
  }
}

TEST_P(Pipeline, InvertedRegionsReachTheRuntimeUnchanged) {
  // top > bottom: the first pass's domain has a wrapped size, which the
  // runtime refuses on the output (transposed) stream.
  BlurCase c = smallCase();
  c.top = 5;
  c.bottom = 2;
  auto run = testsupport::runPipeline(c);
  EXPECT_EQ(run.record.code, BR_ERROR_DOMAIN);
  EXPECT_EQ(run.record.line, 51);

  // left > right: likewise.
  c = smallCase();
  c.left = 6;
  c.right = 3;
  run = testsupport::runPipeline(c);
  EXPECT_EQ(run.record.line, 51);

  // An empty region runs nothing, and the call succeeds.
  c = smallCase();
  c.top = c.bottom = 3;
  run = testsupport::runPipeline(c);
  EXPECT_EQ(run.record.code, 0);
}

TEST_P(Pipeline, RepeatedCallsDoNotSeeEachOthersConstants) {
  BlurCase a = smallCase();
  BlurCase b = smallCase();
  b.radius = 1;
  b.weights = {1, 6, 1};
  b.mix = 1000;
  b.fillColor = static_cast<int32_t>(0x00FF0000);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(testsupport::runPipeline(a).pixels, testsupport::referenceBlur(a).pixels);
    EXPECT_EQ(testsupport::runPipeline(b).pixels, testsupport::referenceBlur(b).pixels);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, Pipeline, ::testing::Values("cpu", "cal"),
                         [](const auto& param) { return std::string(param.param); });

}  // namespace
