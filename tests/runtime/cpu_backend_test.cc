// Kernel runs on the CPU backend: what is computed, what is refused.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <new>
#include <vector>

#include "runtime/testing/fault_hook.h"
#include "tests/runtime/run_fixture.h"

namespace {

using runtimetest::OwnedStream;
using runtimetest::runPosition;

// Runs small kernels through the shared run fixture and checks both the words they write and the
// error left on each stream. Outputs are filled with this marker first, so an element that was
// written by mistake, or missed, stands out. Most tests go through runPosition; those that need a
// malformed or throwing run push the arguments and fill an ArgumentInfo by hand. The worker-call
// counter and the fault plan outlive a single run, so the tests reset the counter before counting
// and disarm the plan when done.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// Positions are those in the whole output, not relative to the domain. With 613 columns, offset
// {7, 3} and constant 11, the first computed word is 7 * 1000 + 3 + 11 = 7014, XORed with gather
// word 3 * 613 + 7 = 1846. Everything outside the domain keeps the marker.
std::vector<uint32_t> expectedPositions(const OwnedStream& gather, uint32_t columns, uint32_t rows,
                                        uint4 offset, uint4 size, int32_t constant) {
  std::vector<uint32_t> expected(size_t{columns} * rows, kUntouched);
  for (uint32_t y = offset.y; y < offset.y + size.y; ++y) {
    for (uint32_t x = offset.x; x < offset.x + size.x; ++x) {
      expected[y * columns + x] =
          static_cast<uint32_t>(static_cast<int32_t>(x * 1000 + y) + constant) ^
          gather.stream->data()[y * columns + x];
    }
  }
  return expected;
}

TEST(CpuBackend, ComputesExactlyTheDomainWhetherSplitOrNot) {
  const uint32_t columns = 613, rows = 401;
  OwnedStream gather(columns, rows);
  for (size_t i = 0; i < gather.stream->elementCount(); ++i) {
    // An odd multiplier gives every index a different word modulo 2^32, so reading the wrong
    // gather element changes the result.
    gather.stream->data()[i] = static_cast<uint32_t>(i * 2654435761u);
  }
  // Leaves a border on each side (7 columns left, 6 right, 3 rows above, 1 below), so a write
  // beyond any edge of the domain overwrites a marker.
  const uint4 offset{7, 3, 0, 0}, size{600, 397, 0, 0};
  const auto expected = expectedPositions(gather, columns, rows, offset, size, 11);

  brook::Kernel kernel(runtimetest::positionTable(), brook::KERNEL_TYPE_DEFAULT);
  OwnedStream split(columns, rows), single(columns, rows);
  split.fill(kUntouched);
  single.fill(kUntouched);
  runtimetest::workerCalls = 0;
  runPosition(kernel, 11, gather.stream, split.stream, offset, size);
  EXPECT_GT(runtimetest::workerCalls.load(), 1) << "a large domain is split into ranges";
  {
    // The cap holds only while this object lives, so it covers the second run and not the split
    // one above.
    const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    runPosition(kernel, 11, gather.stream, single.stream, offset, size);
  }
  EXPECT_EQ(split.contents(), expected);
  EXPECT_EQ(single.contents(), expected);
  EXPECT_EQ(split.stream->getErrorCode(), BR_NO_ERROR);
}

// An empty size has to be recognised before the bounds are checked: {9, 9} lies outside a 4 x 4
// output and would otherwise be a domain error. Either dimension being zero is enough.
TEST(CpuBackend, EmptyDomainRunsNothingAndIsNoError) {
  OwnedStream gather(4, 4), output(4, 4);
  output.fill(kUntouched);
  brook::Kernel kernel(runtimetest::positionTable(), brook::KERNEL_TYPE_DEFAULT);
  runtimetest::workerCalls = 0;
  for (const uint4 size : {uint4{0, 4, 0, 0}, uint4{4, 0, 0, 0}}) {
    // An offset past the end does not matter when nothing is to run.
    runPosition(kernel, 0, gather.stream, output.stream, {9, 9, 0, 0}, size);
  }
  EXPECT_EQ(runtimetest::workerCalls.load(), 0);
  EXPECT_EQ(output.stream->getErrorCode(), BR_NO_ERROR);
  EXPECT_EQ(output.contents(), std::vector<uint32_t>(16, kUntouched));
}

TEST(CpuBackend, DomainOutsideTheOutputIsAnErrorOnTheOutputAndWritesNothing) {
  struct Case {
    const char* what;
    uint4 offset, size;
  };
  // The streams are 5 x 4. In the second case rows 1 to 4 are asked for and the last row is 3. In
  // the third, 2 + 0xFFFFFFFF wraps to 1 in 32 bits, which would pass as within 5 columns, so the
  // end must be worked out without wrapping.
  const Case cases[] = {
      {"offset past the end", {5, 0, 0, 0}, {1, 1, 0, 0}},
      {"one row too many", {0, 1, 0, 0}, {5, 4, 0, 0}},
      {"size wrapped from an inverted region", {2, 1, 0, 0}, {0xFFFFFFFFu, 2, 0, 0}},
      {"offset plus size wraps in 32 bits", {0xFFFFFFF0u, 0, 0, 0}, {0x20, 1, 0, 0}},
  };
  brook::Kernel kernel(runtimetest::positionTable(), brook::KERNEL_TYPE_DEFAULT);
  for (const Case& c : cases) {
    // New streams for each case, so an error seen here cannot come from an earlier one.
    OwnedStream gather(5, 4), output(5, 4);
    output.fill(kUntouched);
    runPosition(kernel, 0, gather.stream, output.stream, c.offset, c.size);
    EXPECT_EQ(output.stream->getErrorCode(), BR_ERROR_DOMAIN) << c.what;
    EXPECT_NE(std::string(output.stream->getErrorString()).find("does not fit"), std::string::npos)
        << output.stream->getErrorString();
    EXPECT_EQ(gather.stream->getErrorCode(), BR_NO_ERROR) << c.what;
    EXPECT_EQ(output.contents(), std::vector<uint32_t>(20, kUntouched)) << c.what;
  }
}

// One kernel object serves all the runs, while each run gets its own streams, so every error code
// checked belongs to the run just made.
TEST(CpuBackend, MalformedRunsAreErrorsOnTheirStreams) {
  brook::Kernel kernel(runtimetest::positionTable(), brook::KERNEL_TYPE_DEFAULT);
  OwnedStream gather(3, 3), output(3, 3);
  int32_t value = 1;
  brook::ConstImpl constant(&value, BR_FORMAT_INT_1, nullptr, 1);
  const uint4 offset{0, 0, 0, 0}, size{3, 3, 0, 0};

  // The record names another stream than the one pushed.
  brook::ArgumentInfo info;
  // The index is the argument's position in the kernel across all kinds: constant 0, gather 1,
  // output 2, matching the order of the pushes below. The domain is given by pointer, so offset
  // and size must live until the run is over.
  info.constants[0] = &constant;
  info.gathers[1] = output.stream;
  info.outputs[2] = output.stream;
  info.domainOffset = &offset;
  info.domainSize = &size;
  kernel.PushConstant(&constant);
  kernel.PushGatherStream(gather.stream);
  kernel.PushOutput(output.stream);
  kernel.run(info);
  EXPECT_EQ(output.stream->getErrorCode(), BR_ERROR_KERNEL);
  EXPECT_EQ(gather.stream->getErrorCode(), BR_ERROR_KERNEL);

  // The failed run consumed its arguments: a correct run afterwards works.
  OwnedStream gather2(3, 3), output2(3, 3);
  runPosition(kernel, 1, gather2.stream, output2.stream, offset, size);
  EXPECT_EQ(output2.stream->getErrorCode(), BR_NO_ERROR);

  // A null stream argument.
  OwnedStream output3(3, 3);
  // With no gather stream to mark, the output is the only place the error can be reported.
  runPosition(kernel, 1, nullptr, output3.stream, offset, size);
  EXPECT_EQ(output3.stream->getErrorCode(), BR_ERROR_INVALID_PARAMETER);

  // A constant of an unsupported format.
  OwnedStream gather4(3, 3), output4(3, 3);
  brook::ConstImpl wide(&value, static_cast<BRformat>(9), nullptr, 1);
  brook::ArgumentInfo info4;
  info4.constants[0] = &wide;
  info4.gathers[1] = gather4.stream;
  info4.outputs[2] = output4.stream;
  info4.domainOffset = &offset;
  info4.domainSize = &size;
  kernel.PushConstant(&wide);
  kernel.PushGatherStream(gather4.stream);
  kernel.PushOutput(output4.stream);
  kernel.run(info4);
  EXPECT_EQ(output4.stream->getErrorCode(), BR_ERROR_KERNEL);
}

TEST(CpuBackend, KernelWithoutACpuFormFailsOnEveryStream) {
  // The table alternates a backend name with its code pointer and ends with a null pair. It has
  // entries for "ps30" and "cal" but none for "cpu".
  static const void* calOnly[] = {"ps30", nullptr, "cal", nullptr, nullptr, nullptr};
  brook::Kernel kernel(calOnly, brook::KERNEL_TYPE_DEFAULT);
  OwnedStream gather(2, 2), output(2, 2);
  runPosition(kernel, 0, gather.stream, output.stream, {0, 0, 0, 0}, {2, 2, 0, 0});
  EXPECT_EQ(gather.stream->getErrorCode(), BR_ERROR_BACKEND);
  EXPECT_EQ(output.stream->getErrorCode(), BR_ERROR_BACKEND);
  EXPECT_NE(std::string(output.stream->getErrorString()).find("\"cpu\""), std::string::npos);
}

// The address is that of a local variable and no kernel is running, so it cannot lie in an output.
// The answer is -1, which no real element position can be.
TEST(CpuBackend, IndexOfAnswersOnlyForTheCurrentOutput) {
  const uint32_t notAnOutput = 0;
  const brook::vec<float, 4> outside = __indexof(&notAnOutput);
  EXPECT_EQ(outside[0], -1.0f);
  EXPECT_EQ(outside[1], -1.0f);
}

TEST(FaultHook, RunFaultMarksTheChosenStreamsAndSkipsTheRun) {
  brook::testing::FaultPlan plan;
  plan.failRun = 1;
  plan.failRunOn = 2;  // the second stream created after arming: the output
  // Arming comes before the streams are made because the plan counts them from here: gather is 1,
  // output is 2. Only the output gets the error, and its markers show that no worker ran.
  brook::testing::armFaults(plan);
  {
    OwnedStream gather(2, 2), output(2, 2);
    output.fill(kUntouched);
    brook::Kernel kernel(runtimetest::positionTable(), brook::KERNEL_TYPE_DEFAULT);
    runPosition(kernel, 0, gather.stream, output.stream, {0, 0, 0, 0}, {2, 2, 0, 0});
    EXPECT_EQ(gather.stream->getErrorCode(), BR_NO_ERROR);
    EXPECT_EQ(output.stream->getErrorCode(), BR_ERROR_KERNEL);
    EXPECT_EQ(output.contents(), std::vector<uint32_t>(4, kUntouched));
  }
  brook::testing::disarmFaults();
}

// A run asked to store into host memory does so where nothing can tell the
// difference, and leaves its output stream's words; elsewhere it runs as
// run() does.
TEST(RunInto, StoresTheDomainIntoHostWhereItCanAndIntoTheStreamElsewhere) {
  // Small runs stay on the caller; 400 x 300 goes to the pool.
  for (const uint32_t columns : {40u, 400u}) {
    const uint32_t rows = 300;
    // The domain is 30 x 280 = 8400 elements for 40 columns and 390 x 280 = 109200 for 400, with a
    // border on every side in both.
    const uint4 offset{3, 4, 0, 0}, size{columns - 10, rows - 20, 0, 0};
    OwnedStream gather(columns, rows), expected(columns, rows), output(columns, rows);
    for (size_t i = 0; i < gather.stream->elementCount(); ++i) gather.stream->data()[i] = static_cast<uint32_t>(i * 7919);
    brook::Kernel kernel(runtimetest::positionTable(), brook::KERNEL_TYPE_DEFAULT);
    expected.fill(kUntouched);
    // An ordinary run into a stream supplies the words that the host array must match, border
    // markers included.
    runPosition(kernel, 5, gather.stream, expected.stream, offset, size);

    output.fill(kUntouched);
    std::vector<uint32_t> host(output.stream->elementCount(), kUntouched);
    // The result tells the caller where the words went: true means host, and the stream keeps its
    // markers.
    EXPECT_TRUE(runPosition(kernel, 5, gather.stream, output.stream, offset, size, host.data())) << columns;
    EXPECT_EQ(host, expected.contents()) << columns << ": the domain's words, at the stream's places";
    EXPECT_EQ(output.contents(), std::vector<uint32_t>(host.size(), kUntouched)) << columns;
    EXPECT_EQ(output.stream->getErrorCode(), BR_NO_ERROR);

    // A kernel that reads its own output stream.
    output.fill(kUntouched);
    // False means the words went to the stream, so a caller has to take them from there. host
    // still holds the previous run's words and is not compared again.
    EXPECT_FALSE(runPosition(kernel, 5, output.stream, output.stream, offset, size, host.data())) << columns;
    EXPECT_NE(output.contents(), std::vector<uint32_t>(host.size(), kUntouched)) << columns;
  }

  // A write of the output to host that would fail (an injected write fault).
  brook::testing::FaultPlan plan;
  plan.failWriteOf = 2;  // the second stream created after arming: the output
  brook::testing::armFaults(plan);
  {
    OwnedStream gather(8, 8), output(8, 8);
    gather.fill(1);
    output.fill(kUntouched);
    brook::Kernel kernel(runtimetest::positionTable(), brook::KERNEL_TYPE_DEFAULT);
    std::vector<uint32_t> host(64, kUntouched);
    // The run itself succeeds and writes the stream. It must decline to store into host, or the
    // planned write failure would be bypassed and host would hold words it should not have
    // received.
    EXPECT_FALSE(runPosition(kernel, 5, gather.stream, output.stream, {0, 0, 0, 0}, {8, 8, 0, 0}, host.data()));
    EXPECT_EQ(host, std::vector<uint32_t>(64, kUntouched));
    EXPECT_NE(output.contents(), std::vector<uint32_t>(64, kUntouched));
  }
  brook::testing::disarmFaults();
}

// Stores its element's position, then fails as a worker that runs out of
// memory would.
void storeThenThrowWorker(const brook::CpuKernelContext& context, void** arguments, int32_t first, int32_t) {
  *static_cast<uint32_t*>(context.outputAddress(arguments[2], first)) = 1;
  // Throwing after the store leaves a trace that shows whether the output address pointed into
  // host or into the stream.
  throw std::bad_alloc();
}

// An exception leaves no return value, so runInto reports through a reference, which must be set
// before the first worker starts. Otherwise a caller that catches the exception could not know
// that its host array may be partly overwritten.
TEST(RunInto, SaysItStoresIntoHostBeforeAnExceptionCanLeaveTheRun) {
  static const void* table[] = {"cpu", reinterpret_cast<const void*>(&storeThenThrowWorker), nullptr, nullptr};
  brook::Kernel kernel(table, brook::KERNEL_TYPE_DEFAULT);
  OwnedStream gather(4, 4), output(4, 4);
  output.fill(kUntouched);
  std::vector<uint32_t> host(16, kUntouched);
  int32_t constantValue = 0;
  brook::ConstImpl constant(&constantValue, BR_FORMAT_INT_1, nullptr, 1);
  brook::ArgumentInfo info;
  info.constants[0] = &constant;
  info.gathers[1] = gather.stream;
  info.outputs[2] = output.stream;
  kernel.PushConstant(&constant);
  kernel.PushGatherStream(gather.stream);
  kernel.PushOutput(output.stream);
  const uint4 offset{0, 0, 0, 0}, size{4, 4, 0, 0};
  info.domainOffset = &offset;
  info.domainSize = &size;
  bool storesIntoHost = false;
  EXPECT_THROW(kernel.runInto(info, host.data(), storesIntoHost), std::bad_alloc);
  EXPECT_TRUE(storesIntoHost);
  // Only element 0 is checked: each worker call stores just the first element of its range before
  // throwing, and the rest of the domain may never run.
  EXPECT_EQ(host[0], 1u);
  EXPECT_EQ(output.contents(), std::vector<uint32_t>(16, kUntouched));
}

}  // namespace
