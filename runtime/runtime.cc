/*
 * Sets up the single runtime from the environment on first use and makes streams for it. Stream
 * creation reports each refusal as null, checking the shape and format before it acquires storage.
 * The backend and row length start from the settings but live in atomics, so they can change while
 * other threads read them.
 */
#include "runtime/runtime.h"

#include <new>

#include "runtime/storage_pool.h"
#include "runtime/stream_impl.h"
#include "runtime/testing/fault_hook.h"

namespace brook {

Runtime::Runtime()
    : settings_(RuntimeSettings::fromEnvironment()),
      backend_(settings_.backend),
      maxRowLength_(settings_.maxRowLengthValid ? settings_.maxRowLength : 0) {}

Runtime* Runtime::getInstance() {
  // Never destroyed: streams may be released during static destruction.
  static Runtime* const instance = new Runtime;
  return instance;
}

bool Runtime::selectBackend(std::string_view name) {
  const Backend chosen = RuntimeSettings::parseBackend(std::string(name));
  // An unknown name leaves the current backend in place.
  if (chosen == Backend::Invalid) return false;
  backend_.store(chosen, std::memory_order_relaxed);
  return true;
}

StreamImpl* Runtime::createStreamImpl(uint32_t rank, const uint32_t* extents,
                                      const BRformat* formats, uint32_t formatCount) {
  if (testing::injectedCreationFault()) return nullptr;
  if (rank < 1 || rank > 2 || extents == nullptr) return nullptr;
  if (formats == nullptr || formatCount != 1 || formats[0] != BR_FORMAT_INT_1) return nullptr;

  size_t count = 1;
  for (uint32_t d = 0; d < rank; ++d) {
    // Checked before multiplying, so the product can neither wrap nor pass the cap.
    if (extents[d] > kMaxStreamElements) return nullptr;
    // Extents 32768 x 32768 give exactly 2^30 and pass; 32768 x 32769 is refused on the second
    // round.
    count *= extents[d];
    if (count > kMaxStreamElements) return nullptr;
  }

  StreamStorage data = StreamStorage::acquire(count);
  if (!data) return nullptr;
  // The atomic increment gives streams made on different threads distinct serials.
  StreamImpl* stream = new (std::nothrow)
      StreamImpl(rank, extents, count, std::move(data), nextSerial_.fetch_add(1));
  if (stream != nullptr) testing::noteStreamCreated(*stream);
  return stream;
}

void Runtime::releaseKeptStorage() { storage_pool::releaseAll(); }

}  // namespace brook
