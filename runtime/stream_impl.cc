/*
 * Copies elements between host memory and a stream's buffer, and keeps the stream's reference
 * count and error state. The plain read and write go through the overloads with a copier, which
 * check the address and the fault hook before they touch an element. A failure is stored on the
 * stream, and a later successful copy does not clear it.
 */
#include "runtime/stream_impl.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "runtime/testing/fault_hook.h"
#include "runtime/worker_pool.h"

namespace brook {
namespace {

// Large copies run on the worker pool in blocks: one thread cannot draw the
// memory bandwidth that a whole-image copy can use.
constexpr size_t kCopyBlockElements = size_t{64} << 10;  // 256 KiB

class PlainCopier final : public BlockCopier {
 public:
  // The position is unused because both pointers are already advanced to the block.
  void copy(uint32_t* to, const uint32_t* from, size_t, size_t count) const override {
    std::memcpy(to, from, count * sizeof(uint32_t));
  }
};

// Up to 131072 elements, two blocks, are copied in one call on the caller's thread. Beyond that
// the block count is rounded up: 150000 elements make 3 blocks.
void copyElements(uint32_t* to, const uint32_t* from, size_t count, const BlockCopier& copier) {
  if (count <= 2 * kCopyBlockElements) {
    if (count != 0) copier.copy(to, from, 0, count);
    return;
  }
  const size_t blocks = (count + kCopyBlockElements - 1) / kCopyBlockElements;
  parallelRanges(size_t{0}, blocks, size_t{1}, [&](size_t firstBlock, size_t endBlock) {
    const size_t first = firstBlock * kCopyBlockElements;
    // The last block may be short: with 150000 elements the end of block 2 is cut from 196608 to
    // 150000, leaving 18928 to copy.
    const size_t end = std::min(count, endBlock * kCopyBlockElements);
    copier.copy(to + first, from + first, first, end - first);
  });
}

}  // namespace

StreamImpl::StreamImpl(uint32_t rank, const uint32_t* extents, size_t count, StreamStorage data,
                       uint64_t serial)
    : rank_(rank), count_(count), data_(std::move(data)), serial_(serial) {
  // `extents_` has two entries, so `rank` must not exceed 2.
  for (uint32_t d = 0; d < rank; ++d) extents_[d] = extents[d];
}

StreamImpl::~StreamImpl() { testing::noteStreamDestroyed(); }

void StreamImpl::read(const void* host) { read(host, PlainCopier()); }

void StreamImpl::write(void* host) { write(host, PlainCopier()); }

void StreamImpl::read(const void* host, const BlockCopier& copier) {
  if (host == nullptr) {
    fail(BR_ERROR_INVALID_PARAMETER, "Stream Read : Stream can't read from a NULL pointer\n");
    return;
  }
  if (testing::injectedReadFault(*this)) {
    fail(BR_ERROR_READ, "Stream Read : injected read fault\n");
    return;
  }
  copyElements(data_.get(), static_cast<const uint32_t*>(host), count_, copier);
}

void StreamImpl::write(void* host, const BlockCopier& copier) {
  if (host == nullptr) {
    fail(BR_ERROR_INVALID_PARAMETER, "Stream Write : Stream can't write to a NULL pointer\n");
    return;
  }
  if (testing::injectedWriteFault(*this)) {
    fail(BR_ERROR_WRITE, "Stream Write : injected write fault\n");
    return;
  }
  copyElements(static_cast<uint32_t*>(host), data_.get(), count_, copier);
}

bool StreamImpl::writableTo(const void* host) const {
  // These must stay the same conditions that write() tests, but here no error is set.
  return host != nullptr && !testing::injectedWriteFault(*this);
}

void StreamImpl::ref() { refs_.fetch_add(1, std::memory_order_relaxed); }

void StreamImpl::unref() {
  // fetch_sub returns the count before the decrement, so 1 means the last reference is gone. The
  // acquire-release order makes other threads' writes, done before their own unref, visible to the
  // thread that deletes.
  const int32_t before = refs_.fetch_sub(1, std::memory_order_acq_rel);
  assert(before > 0);
  if (before == 1) delete this;
}

void StreamImpl::setErrorCode(BRerror code, bool /*propagate*/) { errorCode_ = code; }

void StreamImpl::setErrorString(std::string_view text) { errorText_.assign(text); }

void StreamImpl::fail(BRerror code, std::string_view text) {
  errorCode_ = code;
  errorText_.assign(text);
}

}  // namespace brook
