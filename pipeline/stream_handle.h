// A stream passed by value: one StreamImpl pointer (possibly null) and one
// counted reference to it.
#pragma once

#include <cstdint>
#include <utility>

#include "runtime/brook_types.h"
#include "runtime/stream_impl.h"

class StreamHandle {
 public:
  StreamHandle() = default;
  // Takes one reference on `stream` (none when it is null).
  explicit StreamHandle(brook::StreamImpl* stream) : stream_(stream) {
    if (stream_ != nullptr) stream_->ref();
  }
  StreamHandle(const StreamHandle& other) : StreamHandle(other.stream_) {}
  StreamHandle& operator=(StreamHandle other) {
    std::swap(stream_, other.stream_);
    return *this;
  }
  ~StreamHandle() { reset(); }

  // Asks the runtime for a stream of one 32-bit integer per element; the
  // handle holds null when the runtime returns none.
  static StreamHandle create(uint32_t rank, const uint32_t* extents);

  // Copies host memory in (read) or out (write); a null address marks the
  // stream with error 6 instead. A handle without a stream does nothing.
  void read(const int32_t* host);
  void write(int32_t* host);
  // The same through a copier that chooses what each block of elements gets.
  void read(const int32_t* host, const brook::BlockCopier& copier);
  void write(int32_t* host, const brook::BlockCopier& copier);

  // 6 and "Invalid stream\n" for a handle without a stream.
  int32_t errorCode() const;
  const char* errorText() const;

  brook::StreamImpl* get() const { return stream_; }

  // Drops the reference now; the handle then holds null.
  void reset() {
    if (stream_ != nullptr) std::exchange(stream_, nullptr)->unref();
  }

 private:
  brook::StreamImpl* stream_ = nullptr;
};
