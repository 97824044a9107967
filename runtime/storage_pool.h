// Storage for stream elements, with the buffers of large streams kept for
// reuse: a blur call makes and drops streams of the same sizes every time,
// and fresh pages of a large buffer cost more to touch than the call's work.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brook {

// A stream's element buffer. Moving hands the buffer on; destruction gives a
// large buffer back to the pool and frees a small one.
class StreamStorage {
 public:
  StreamStorage() = default;
  StreamStorage(StreamStorage&& other) noexcept;
  StreamStorage& operator=(StreamStorage&& other) noexcept;
  StreamStorage(const StreamStorage&) = delete;
  StreamStorage& operator=(const StreamStorage&) = delete;
  ~StreamStorage();

  // Uninitialised room for `count` elements (at least one), reused from the
  // pool when a kept buffer fits; empty when memory cannot be had.
  static StreamStorage acquire(size_t count);

  // The first element, on a cache-line boundary.
  uint32_t* get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  StreamStorage(uint32_t* block, size_t capacity);
  void release();

  uint32_t* block_ = nullptr;  // as allocated
  uint32_t* data_ = nullptr;   // within block_, aligned
  size_t capacity_ = 0;        // elements from data_ on
};

namespace storage_pool {

// Buffers below this size are never kept: allocating them is cheap.
inline constexpr size_t kMinKeptBytes = size_t{1} << 20;
// At most this many buffers, and this many bytes, are kept at once; beyond
// that the buffer kept longest is freed.
inline constexpr size_t kMaxKeptBuffers = 8;
inline constexpr size_t kMaxKeptBytes = size_t{1} << 30;

// Frees every kept buffer.
void releaseAll();
// Bytes held in kept buffers right now.
size_t keptBytes();

}  // namespace storage_pool
}  // namespace brook
