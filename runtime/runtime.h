// The process-wide stream runtime: creates streams and holds the settings
// that decide how kernels run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/brook_types.h"
#include "runtime/settings.h"

namespace brook {

class StreamImpl;

class Runtime {
 public:
  // Largest stream, in elements (4 GiB of storage). Larger requests are
  // refused rather than attempted, and element numbers stay within int32.
  static constexpr size_t kMaxStreamElements = size_t{1} << 30;

  static Runtime* getInstance();

  // Makes a stream of `rank` (1 or 2) dimensions with the given extents (x
  // first) and one format entry, which must be BR_FORMAT_INT_1. The extents
  // are copied. Returns null for anything unsupported, for a size above
  // kMaxStreamElements, and when storage cannot be allocated. The new stream
  // holds no reference: the caller takes the first.
  StreamImpl* createStreamImpl(uint32_t rank, const uint32_t* extents, const BRformat* formats,
                               uint32_t formatCount);

  // Frees the storage of released streams that the runtime keeps for the
  // next streams of the same size.
  static void releaseKeptStorage();

  // The backend that runs kernels, decided by BROOK_BACKEND at start-up.
  Backend backend() const { return backend_.load(std::memory_order_relaxed); }
  // Name given in the environment, for error texts when it is not valid.
  const std::string& backendName() const { return settings_.backendName; }
  // The settings as read at start-up, with where each came from.
  const RuntimeSettings& settings() const { return settings_; }
  // Switches the backend for the whole process; false for an unknown name.
  bool selectBackend(std::string_view name);

  // Longest buffer row the "cal" backend lays out, in elements; 0 when the
  // setting in the environment is not a positive integer.
  uint32_t maxRowLength() const { return maxRowLength_.load(std::memory_order_relaxed); }
  const std::string& maxRowLengthText() const { return settings_.maxRowLengthText; }
  void setMaxRowLength(uint32_t length) { maxRowLength_.store(length, std::memory_order_relaxed); }

 private:
  Runtime();

  RuntimeSettings settings_;
  std::atomic<Backend> backend_;
  std::atomic<uint32_t> maxRowLength_;
  std::atomic<uint64_t> nextSerial_{1};
};

}  // namespace brook
