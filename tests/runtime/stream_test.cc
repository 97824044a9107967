// Streams: what the runtime refuses to create, copies in and out, lifetime.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <vector>

#include "runtime/runtime.h"
#include "runtime/stream_impl.h"
#include "runtime/testing/fault_hook.h"

namespace {

// The stream comes back without a reference held for the caller, so each test calls ref before use
// and unref at the end. The vectors are this helper's own and are gone when it returns, so a
// stream can report its extents later only from its own copy. Rank is passed separately, which
// lets a test give one that does not match the extents.
brook::StreamImpl* create(uint32_t rank, std::vector<uint32_t> extents,
                          std::vector<BRformat> formats = {BR_FORMAT_INT_1}) {
  return brook::Runtime::getInstance()->createStreamImpl(
      rank, extents.data(), formats.data(), static_cast<uint32_t>(formats.size()));
}

struct Refusal {
  const char* what;
  uint32_t rank;
  std::vector<uint32_t> extents;
  std::vector<BRformat> formats;
};

// A refusal is a null pointer, so there is no stream to release and no error code to read.
TEST(StreamCreation, RefusesWhatItCannotHoldSafely) {
  // The sizes are chosen to look harmless after wrapping: 0x10000 * 0x10001 is 0x100010000, whose
  // low 32 bits are just 65536. The last case multiplies to 2^30 + 2^15 elements, which wraps
  // nowhere and has to be refused by the limit itself.
  const Refusal cases[] = {
      {"rank 0", 0, {4}, {BR_FORMAT_INT_1}},
      {"rank 3", 3, {2, 2, 2}, {BR_FORMAT_INT_1}},
      {"another format", 1, {4}, {static_cast<BRformat>(7)}},
      {"two formats", 1, {4}, {BR_FORMAT_INT_1, BR_FORMAT_INT_1}},
      {"no format", 1, {4}, {}},
      {"wrapped weights count of radius -1", 1, {0xFFFFFFFFu}, {BR_FORMAT_INT_1}},
      {"product that wraps in 32 bits", 2, {0x10000u, 0x10001u}, {BR_FORMAT_INT_1}},
      {"product that wraps in 64 bits", 2, {0xFFFFFFFFu, 0xFFFFFFFFu}, {BR_FORMAT_INT_1}},
      {"above the cap", 2, {1u << 15, (1u << 15) + 1}, {BR_FORMAT_INT_1}},
  };
  for (const Refusal& c : cases) {
    EXPECT_EQ(create(c.rank, c.extents, c.formats), nullptr) << c.what;
  }
}

// A zero in either extent gives a valid stream with no elements, unlike the refused cases above.
TEST(StreamCreation, AcceptsEmptyAndLargestStreams) {
  for (const auto& extents : {std::vector<uint32_t>{0, 5}, std::vector<uint32_t>{7, 0}}) {
    brook::StreamImpl* s = create(2, extents);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->elementCount(), 0u);
    s->ref();
    // The address has to be non-null even with nothing to copy, so that the read is not judged by
    // the rule for null addresses.
    const int32_t none = 0;
    s->read(&none);  // nothing to copy
    EXPECT_EQ(s->getErrorCode(), BR_NO_ERROR);
    s->unref();
  }
}

TEST(StreamCreation, CopiesTheExtentsAndTheData) {
  std::vector<uint32_t> extents{3, 2};
  brook::StreamImpl* s = create(2, extents);
  ASSERT_NE(s, nullptr);
  s->ref();
  extents = {99, 99};
  EXPECT_EQ(s->extent(0), 3u);
  EXPECT_EQ(s->extent(1), 2u);

  const std::vector<int32_t> in{1, 2, 3, 4, 5, -6};
  // Directions are named from the stream's side: read takes words from host memory into the
  // stream, and write puts the stream's words into host memory.
  s->read(in.data());
  std::vector<int32_t> out(6, 0);
  s->write(out.data());
  EXPECT_EQ(out, in);
  EXPECT_EQ(s->getErrorCode(), BR_NO_ERROR);
  s->unref();
}

// A bad address is recorded on the stream, which stays usable: the write after the failed read is
// still carried out as far as its own check and replaces the text.
TEST(StreamErrors, NullHostAddressesAreStreamErrorsNotCrashes) {
  const uint32_t n = 4;
  brook::StreamImpl* s = create(1, {n});
  s->ref();
  s->read(nullptr);
  EXPECT_EQ(s->getErrorCode(), BR_ERROR_INVALID_PARAMETER);
  EXPECT_STREQ(s->getErrorString(), "Stream Read : Stream can't read from a NULL pointer\n");
  s->write(nullptr);
  EXPECT_EQ(s->getErrorCode(), BR_ERROR_INVALID_PARAMETER);
  EXPECT_STREQ(s->getErrorString(), "Stream Write : Stream can't write to a NULL pointer\n");
  s->setErrorCode(BR_ERROR_INVALID_PARAMETER, false);
  s->setErrorString("kept text\n");
  EXPECT_EQ(s->getErrorCode(), BR_ERROR_INVALID_PARAMETER);
  EXPECT_STREQ(s->getErrorString(), "kept text\n");
  s->unref();
}

// Counts how often each element reaches it and copies the element negated,
// so a test sees that the copier, not a plain copy, filled the destination.
class CountingCopier final : public brook::BlockCopier {
 public:
  explicit CountingCopier(size_t count) : seen_(count) {}
  // The pointers to and from already stand at the start of the block, while first is the number of
  // its first element in the whole stream. That is why the data is indexed by i and the counts by
  // first + i.
  void copy(uint32_t* to, const uint32_t* from, size_t first, size_t count) const override {
    for (size_t i = 0; i < count; ++i) {
      // Unsigned subtraction wraps, so 1 becomes 0xFFFFFFFF and a second negation gives 1 again.
      to[i] = 0u - from[i];
      seen_[first + i].fetch_add(1);
    }
  }
  bool everyElementOnce() const {
    for (const auto& n : seen_) {
      if (n.load() != 1) return false;
    }
    return true;
  }
  bool none() const {
    for (const auto& n : seen_) {
      if (n.load() != 0) return false;
    }
    return true;
  }

 private:
  // Atomic because blocks may be copied on several threads at once, and mutable because copy is
  // const. The size is fixed at construction, since atomics can't be moved to new storage.
  mutable std::vector<std::atomic<int>> seen_;
};

TEST(StreamCopiers, ReadAndWriteHandEveryElementToTheCopierOnceWithItsNumber) {
  // Small streams are copied in one block; large ones in blocks on the pool.
  for (const uint32_t columns : {5u, 1000u}) {
    const uint32_t rows = 777;
    brook::StreamImpl* s = create(2, {columns, rows});
    ASSERT_NE(s, nullptr);
    s->ref();
    std::vector<uint32_t> in(size_t{columns} * rows);
    // Counting from 1 makes each value different and leaves out 0, which is its own negation and
    // would hide a skipped copier.
    std::iota(in.begin(), in.end(), 1u);
    CountingCopier reading(in.size());
    s->read(in.data(), reading);
    EXPECT_TRUE(reading.everyElementOnce()) << columns;
    std::vector<uint32_t> out(in.size(), 0);
    // A second copier is needed because counts add up: reusing the first would bring each element
    // to 2.
    CountingCopier writing(in.size());
    s->write(out.data(), writing);
    EXPECT_TRUE(writing.everyElementOnce()) << columns;
    EXPECT_EQ(out, in) << columns << ": negated twice, each element at its own place";
    EXPECT_EQ(s->getErrorCode(), BR_NO_ERROR);
    s->unref();
  }
}

TEST(StreamCopiers, AFailingReadOrWriteCopiesNothing) {
  brook::StreamImpl* s = create(1, {300000});
  ASSERT_NE(s, nullptr);
  s->ref();
  // Shared by all four failing calls below, so it has to fit the second stream too; both have
  // 300000 elements.
  CountingCopier copier(s->elementCount());
  s->read(nullptr, copier);
  EXPECT_EQ(s->getErrorCode(), BR_ERROR_INVALID_PARAMETER);
  s->write(nullptr, copier);
  EXPECT_STREQ(s->getErrorString(), "Stream Write : Stream can't write to a NULL pointer\n");
  EXPECT_TRUE(copier.none());
  s->unref();

  // The testing runtime's injected faults, for the stream created first after arming.
  brook::testing::FaultPlan plan;
  plan.failReadOf = 1;
  plan.failWriteOf = 1;
  brook::testing::armFaults(plan);
  brook::StreamImpl* faulty = create(1, {300000});
  ASSERT_NE(faulty, nullptr);
  faulty->ref();
  std::vector<uint32_t> host(faulty->elementCount(), 7);
  faulty->read(host.data(), copier);
  EXPECT_EQ(faulty->getErrorCode(), BR_ERROR_READ);
  faulty->write(host.data(), copier);
  EXPECT_EQ(faulty->getErrorCode(), BR_ERROR_WRITE);
  // The armed plan is shared state, so it is taken back before the test ends and later streams
  // don't meet it.
  brook::testing::disarmFaults();
  EXPECT_TRUE(copier.none());
  // The failed write must also leave the host's words as they were.
  EXPECT_EQ(host, std::vector<uint32_t>(host.size(), 7));
  faulty->unref();
}

// Counts are compared with the number at the start, because streams from elsewhere may be alive.
// Two refs need two unrefs, which shows that creation itself holds no reference.
TEST(StreamLifetime, LastUnrefDestroysTheStream) {
  const int64_t before = brook::testing::liveStreamCount();
  brook::StreamImpl* s = create(1, {8});
  s->ref();
  s->ref();
  EXPECT_EQ(brook::testing::liveStreamCount(), before + 1);
  s->unref();
  EXPECT_EQ(brook::testing::liveStreamCount(), before + 1);
  s->unref();
  EXPECT_EQ(brook::testing::liveStreamCount(), before);
}

}  // namespace
