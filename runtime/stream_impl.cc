#include "runtime/stream_impl.h"

#include <cassert>
#include <cstring>

#include "runtime/testing/fault_hook.h"

namespace brook {

StreamImpl::StreamImpl(uint32_t rank, const uint32_t* extents, size_t count,
                       std::unique_ptr<uint32_t[]> data, uint64_t serial)
    : rank_(rank), count_(count), data_(std::move(data)), serial_(serial) {
  for (uint32_t d = 0; d < rank; ++d) extents_[d] = extents[d];
}

StreamImpl::~StreamImpl() { testing::noteStreamDestroyed(); }

void StreamImpl::read(const void* host) {
  if (testing::injectedReadFault(*this)) {
    fail(BR_ERROR_READ, "Stream Read : injected read fault\n");
    return;
  }
  if (host == nullptr) {
    fail(BR_ERROR_READ, "Stream Read : Stream can't read from a NULL pointer\n");
    return;
  }
  if (count_ != 0) std::memcpy(data_.get(), host, count_ * sizeof(uint32_t));
}

void StreamImpl::write(void* host) {
  if (testing::injectedWriteFault(*this)) {
    fail(BR_ERROR_WRITE, "Stream Write : injected write fault\n");
    return;
  }
  if (host == nullptr) {
    fail(BR_ERROR_WRITE, "Stream Write : Stream can't write to a NULL pointer\n");
    return;
  }
  if (count_ != 0) std::memcpy(host, data_.get(), count_ * sizeof(uint32_t));
}

void StreamImpl::ref() { refs_.fetch_add(1, std::memory_order_relaxed); }

void StreamImpl::unref() {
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
