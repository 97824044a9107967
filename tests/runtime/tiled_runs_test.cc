// A held run and the run that reads its output, computed together band by
// band on the "cpu" backend: the same words as one run after the other, the
// producer's output stream left alone when they go together, and every
// failure where the plain runs would have it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/footprint.h"
#include "runtime/pending_run.h"
#include "runtime/testing/fault_hook.h"
#include "tests/runtime/run_fixture.h"

namespace {

using runtimetest::OwnedStream;

constexpr uint32_t kUntouched = 0xDEADBEEF;

// Element (x, y) of a gather view, by the view's own rule: coordinate c of
// dimension d reads lower + c, clamped into [lower, upper).
uint32_t gatherAt(const brook::GatherView& view, int32_t x, int32_t y) {
  const auto reduce = [&](int d, int64_t c) {
    const int64_t lo = view.lowerBounds[d], hi = view.upperBounds[d];
    return c < 0 ? lo : c > hi - lo - 1 ? hi - 1 : lo + c;
  };
  return static_cast<const uint32_t*>(view.data)[reduce(0, y) * view.dimExtents[1] + reduce(1, x)];
}

// Arguments: 0 row margin, 1 intermediate (gather), 2 output, 3 column
// margin, 4 rows follow x (1) or y (0). Element (x, y) mixes the
// intermediate's rows within the row margin of x (or y) and, in them, the
// columns within the column margin of its other coordinate.
void windowWorker(const brook::CpuKernelContext& context, void** arguments, int32_t first, int32_t end) {
  const int32_t rowMargin = *static_cast<const int32_t*>(arguments[0]);
  const auto& source = *static_cast<const brook::GatherView*>(arguments[1]);
  const int32_t columnMargin = *static_cast<const int32_t*>(arguments[3]);
  const bool rowsFollowX = *static_cast<const int32_t*>(arguments[4]) != 0;
  const int32_t rows = source.upperBounds[0] - source.lowerBounds[0], columns = source.upperBounds[1];
  for (int32_t i = first; i < end; ++i) {
    if (!context.isInDomain(i)) continue;
    auto* out = static_cast<uint32_t*>(context.outputAddress(arguments[2], i));
    const brook::vec<float, 4> p = __indexof(out);
    const auto x = static_cast<int32_t>(p[0]), y = static_cast<int32_t>(p[1]);
    const int32_t row = rowsFollowX ? x : y, column = rowsFollowX ? y : x;
    uint32_t h = 17;
    for (int32_t r = std::max(0, row - rowMargin); r <= std::min(rows - 1, row + rowMargin); ++r) {
      for (int32_t c = std::max(0, column - columnMargin); c <= std::min(columns - 1, column + columnMargin); ++c) {
        h = h * 31 + gatherAt(source, c, r);
      }
    }
    *out = h;
  }
}

const void* const* windowTable() {
  static const void* table[] = {"cpu", reinterpret_cast<const void*>(&windowWorker), nullptr, nullptr};
  return table;
}

// One run's arguments, pushed and recorded alike.
struct Arguments {
  std::vector<std::unique_ptr<brook::ConstImpl>> constants;
  brook::ArgumentInfo info;
  uint4 offset, size;

  Arguments(brook::Kernel& kernel, const std::vector<std::pair<int, const void*>>& list, uint4 domainOffset,
            uint4 domainSize)
      : offset(domainOffset), size(domainSize) {
    for (uint32_t index = 0; index < list.size(); ++index) {
      const auto [kind, what] = list[index];
      if (kind == 0) {
        constants.push_back(
            std::make_unique<brook::ConstImpl>(static_cast<const int32_t*>(what), BR_FORMAT_INT_1, nullptr, 1));
        info.constants[index] = constants.back().get();
        kernel.PushConstant(constants.back().get());
      } else {
        auto* stream = static_cast<brook::StreamImpl*>(const_cast<void*>(what));
        (kind == 1 ? info.gathers : info.outputs)[index] = stream;
        if (kind == 1) {
          kernel.PushGatherStream(stream);
        } else {
          kernel.PushOutput(stream);
        }
      }
    }
    info.domainOffset = &offset;
    info.domainSize = &size;
  }
};

struct Pair {
  uint32_t columns, rows;          // the intermediate's extents
  uint4 producerOffset, producerSize;
  uint32_t outColumns, outRows;    // the consumer's output
  uint4 consumerOffset, consumerSize;
  brook::Footprint footprint;
};

class TiledRuns : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(brook::Runtime::getInstance()->selectBackend("cpu")); }
  void TearDown() override { brook::testing::disarmFaults(); }

  // Producer (the position kernel) from `source` into `intermediate`, held;
  // then the window consumer into `output` or `host`. Returns whether the
  // consumer said it stored into host.
  bool runPair(const Pair& p, OwnedStream& source, OwnedStream& intermediate, OwnedStream& output,
               uint32_t* host, bool hold) {
    const int32_t five = 5;
    const int32_t rowMargin = static_cast<int32_t>(p.footprint.rowMargin);
    const int32_t columnMargin = p.footprint.columnMargin == brook::Footprint::kAnyColumn
                                     ? 1 << 30
                                     : static_cast<int32_t>(p.footprint.columnMargin);
    const int32_t followsX = p.footprint.rowsFollowX ? 1 : 0;
    brook::PendingRun held;
    {
      Arguments a(producer_, {{0, &five}, {1, source.stream}, {2, intermediate.stream}}, p.producerOffset,
                  p.producerSize);
      if (hold) {
        producer_.runDeferred(a.info, held);
      } else {
        producer_.run(a.info);
      }
    }
    Arguments b(consumer_, {{0, &rowMargin}, {1, intermediate.stream}, {2, output.stream}, {0, &columnMargin},
                            {0, &followsX}},
                p.consumerOffset, p.consumerSize);
    bool storesIntoHost = false;
    consumer_.runInto(b.info, host, storesIntoHost, held, p.footprint);
    EXPECT_FALSE(held.pending());
    return storesIntoHost;
  }

  brook::Kernel producer_{runtimetest::positionTable(), brook::KERNEL_TYPE_DEFAULT};
  brook::Kernel consumer_{windowTable(), brook::KERNEL_TYPE_DEFAULT};
};

brook::Footprint footprint(bool rowsFollowX, uint32_t rowMargin, uint32_t columnMargin) {
  brook::Footprint f;
  f.rowsFollowX = rowsFollowX;
  f.rowMargin = rowMargin;
  f.columnMargin = columnMargin;
  return f;
}

TEST_F(TiledRuns, GiveTheWordsOfOneRunAfterTheOtherAndLeaveTheIntermediateStreamAlone) {
  const uint32_t any = brook::Footprint::kAnyColumn;
  const struct {
    const char* what;
    Pair pair;
    bool tiled;  // expected to go tile by tile
  } cases[] = {
      // Rows of the intermediate follow the consumer's columns, as a
      // transposing pair's do; large enough for the pool.
      {"rows follow x, on the pool", {300, 400, {10, 20, 0, 0}, {250, 370, 0, 0}, 400, 300, {20, 3, 0, 0},
                                      {370, 290, 0, 0}, footprint(true, 0, 5)}, true},
      {"rows follow x, margins recomputed", {300, 400, {0, 0, 0, 0}, {300, 400, 0, 0}, 400, 300, {1, 7, 0, 0},
                                             {397, 280, 0, 0}, footprint(true, 2, any)}, true},
      {"rows follow y", {350, 260, {3, 5, 0, 0}, {340, 250, 0, 0}, 350, 260, {0, 4, 0, 0}, {350, 252, 0, 0},
                         footprint(false, 1, 3)}, true},
      {"long rows cut across into tiles, margins both ways recomputed",
       {9000, 40, {0, 1, 0, 0}, {8990, 38, 0, 0}, 40, 9000, {1, 2, 0, 0}, {38, 8995, 0, 0}, footprint(true, 2, 7)},
       true},
      {"small, on the caller", {20, 30, {2, 3, 0, 0}, {15, 20, 0, 0}, 30, 20, {4, 0, 0, 0}, {21, 20, 0, 0},
                                footprint(true, 0, 2)}, true},
      {"rows too long for a band: one after the other", {600000, 2, {0, 0, 0, 0}, {600000, 2, 0, 0}, 2, 600000,
                                                          {0, 0, 0, 0}, {2, 600000, 0, 0}, footprint(true, 0, 1)},
       false},
  };
  for (const auto& c : cases) {
    const Pair& p = c.pair;
    OwnedStream source(p.columns, p.rows), intermediate(p.columns, p.rows), output(p.outColumns, p.outRows);
    for (size_t i = 0; i < source.stream->elementCount(); ++i) {
      source.stream->data()[i] = static_cast<uint32_t>(i * 2654435761u);
    }
    OwnedStream plainIntermediate(p.columns, p.rows), plainOutput(p.outColumns, p.outRows);
    plainIntermediate.fill(kUntouched);
    plainOutput.fill(kUntouched);
    runPair(p, source, plainIntermediate, plainOutput, nullptr, false);

    for (const bool intoHost : {false, true}) {
      intermediate.fill(kUntouched);
      output.fill(kUntouched);
      std::vector<uint32_t> host(output.stream->elementCount(), kUntouched);
      EXPECT_EQ(runPair(p, source, intermediate, output, intoHost ? host.data() : nullptr, true), intoHost)
          << c.what;
      EXPECT_EQ(intoHost ? host : output.contents(), plainOutput.contents()) << c.what << ", into host " << intoHost;
      if (c.tiled) {
        EXPECT_EQ(intermediate.contents(), std::vector<uint32_t>(intermediate.stream->elementCount(), kUntouched))
            << c.what << ": the producer's words went to the bands only";
      } else {
        EXPECT_EQ(intermediate.contents(), plainIntermediate.contents()) << c.what;
      }
    }
  }
}

TEST_F(TiledRuns, WordsOutsideTheProducersDomainAreTheStreamsOwn) {
  // The consumer reads the intermediate beyond the producer's domain on
  // every side: those words must be the stream's.
  const Pair p{200, 500, {50, 100, 0, 0}, {100, 300, 0, 0}, 500, 200, {90, 40, 0, 0}, {320, 120, 0, 0},
               footprint(true, 0, 12)};
  OwnedStream source(p.columns, p.rows), intermediate(p.columns, p.rows), output(p.outColumns, p.outRows);
  OwnedStream plainIntermediate(p.columns, p.rows), plainOutput(p.outColumns, p.outRows);
  for (size_t i = 0; i < source.stream->elementCount(); ++i) {
    source.stream->data()[i] = static_cast<uint32_t>(i * 40503u);
    intermediate.stream->data()[i] = plainIntermediate.stream->data()[i] = static_cast<uint32_t>(i * 7u + 1);
  }
  runPair(p, source, plainIntermediate, plainOutput, nullptr, false);
  std::vector<uint32_t> host(output.stream->elementCount(), kUntouched);
  runPair(p, source, intermediate, output, host.data(), true);
  for (uint32_t y = p.consumerOffset.y; y < p.consumerOffset.y + p.consumerSize.y; ++y) {
    for (uint32_t x = p.consumerOffset.x; x < p.consumerOffset.x + p.consumerSize.x; ++x) {
      ASSERT_EQ(host[y * p.outColumns + x], plainOutput.stream->data()[y * p.outColumns + x]) << x << ", " << y;
    }
  }
}

TEST_F(TiledRuns, AHeldRunIsComputedOnlyWhenCompletedOrRead) {
  const Pair p{40, 30, {0, 0, 0, 0}, {40, 30, 0, 0}, 30, 40, {0, 0, 0, 0}, {30, 40, 0, 0}, footprint(true, 0, 1)};
  OwnedStream source(p.columns, p.rows), intermediate(p.columns, p.rows), plain(p.columns, p.rows);
  source.fill(3);
  intermediate.fill(kUntouched);
  plain.fill(kUntouched);
  runtimetest::runPosition(producer_, 5, source.stream, plain.stream, p.producerOffset, p.producerSize);

  const int32_t five = 5;
  brook::PendingRun held;
  {
    Arguments a(producer_, {{0, &five}, {1, source.stream}, {2, intermediate.stream}}, p.producerOffset,
                p.producerSize);
    producer_.runDeferred(a.info, held);
  }  // the caller's constant is gone: the held run keeps its own
  ASSERT_TRUE(held.pending());
  EXPECT_EQ(intermediate.contents(), std::vector<uint32_t>(1200, kUntouched)) << "nothing computed yet";
  held.complete();
  EXPECT_FALSE(held.pending());
  EXPECT_EQ(intermediate.contents(), plain.contents());

  // Dropped: nothing computed, and the references it took are given back.
  const int64_t live = brook::testing::liveStreamCount();
  {
    OwnedStream other(p.columns, p.rows);
    other.fill(kUntouched);
    brook::PendingRun dropped;
    Arguments a(producer_, {{0, &five}, {1, source.stream}, {2, other.stream}}, p.producerOffset, p.producerSize);
    producer_.runDeferred(a.info, dropped);
    ASSERT_TRUE(dropped.pending());
    dropped.clear();
    EXPECT_EQ(other.contents(), std::vector<uint32_t>(1200, kUntouched));
  }
  EXPECT_EQ(brook::testing::liveStreamCount(), live);
}

TEST_F(TiledRuns, FailuresAreReportedWhereThePlainRunsReportThem) {
  const Pair p{40, 30, {0, 0, 0, 0}, {40, 30, 0, 0}, 30, 40, {0, 0, 0, 0}, {30, 40, 0, 0}, footprint(true, 0, 1)};
  const std::vector<uint32_t> untouched(1200, kUntouched);
  for (const uint32_t failingRun : {1u, 2u}) {
    brook::testing::FaultPlan plan;
    plan.failRun = failingRun;  // counted from arming: the producer is run 1
    plan.failRunOn = failingRun == 1 ? 2u : 3u;  // the intermediate, or the consumer's output
    brook::testing::armFaults(plan);
    OwnedStream source(p.columns, p.rows), intermediate(p.columns, p.rows), output(p.outColumns, p.outRows);
    source.fill(3);
    intermediate.fill(kUntouched);
    output.fill(kUntouched);
    std::vector<uint32_t> host(output.stream->elementCount(), kUntouched);
    const bool storedIntoHost = runPair(p, source, intermediate, output, host.data(), true);
    brook::testing::disarmFaults();
    EXPECT_EQ(intermediate.contents(), untouched) << failingRun;
    if (failingRun == 1) {
      // Nothing held: the producer's failure is on its output at once, and
      // the consumer then runs alone, as it would after a plain run.
      EXPECT_EQ(intermediate.stream->getErrorCode(), BR_ERROR_KERNEL);
      EXPECT_TRUE(storedIntoHost);
    } else {
      // The consumer fails before computing: the held producer is dropped.
      EXPECT_EQ(intermediate.stream->getErrorCode(), BR_NO_ERROR);
      EXPECT_EQ(output.stream->getErrorCode(), BR_ERROR_KERNEL);
      EXPECT_FALSE(storedIntoHost);
      EXPECT_EQ(host, untouched) << "nothing stored";
    }
  }
}

}  // namespace
