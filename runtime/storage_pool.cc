#include "runtime/storage_pool.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace brook {
namespace {

struct Kept {
  uint32_t* data = nullptr;
  size_t capacity = 0;
  uint64_t age = 0;  // order of giving back, to free the oldest first
};

// A fixed table under a mutex: neither keeping nor reusing allocates, so a
// warm pool adds no allocation to a call.
class Pool {
 public:
  // A kept buffer of at least `count` elements and not much more, or null.
  uint32_t* take(size_t count, size_t& capacity) {
    const std::lock_guard<std::mutex> lock(mutex_);
    Kept* best = nullptr;
    for (Kept& k : kept_) {
      if (k.data == nullptr || k.capacity < count || k.capacity - count > count / 4) continue;
      if (best == nullptr || k.capacity < best->capacity) best = &k;
    }
    if (best == nullptr) return nullptr;
    uint32_t* data = std::exchange(best->data, nullptr);
    capacity = best->capacity;
    bytes_ -= capacity * sizeof(uint32_t);
    return data;
  }

  // Keeps the buffer, freeing the oldest kept ones to make room.
  void give(uint32_t* data, size_t capacity) {
    const size_t size = capacity * sizeof(uint32_t);
    std::array<uint32_t*, kSlots + 1> toFree{};
    size_t freeing = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (size > storage_pool::kMaxKeptBytes) {
        toFree[freeing++] = data;
      } else {
        while (bytes_ + size > storage_pool::kMaxKeptBytes || freeSlot() == nullptr) {
          Kept& oldest = oldestSlot();
          bytes_ -= oldest.capacity * sizeof(uint32_t);
          toFree[freeing++] = std::exchange(oldest.data, nullptr);
        }
        *freeSlot() = {data, capacity, ++clock_};
        bytes_ += size;
      }
    }
    for (size_t i = 0; i < freeing; ++i) delete[] toFree[i];
  }

  void releaseAll() {
    std::array<uint32_t*, kSlots> toFree{};
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = 0; i < kSlots; ++i) toFree[i] = std::exchange(kept_[i].data, nullptr);
      bytes_ = 0;
    }
    for (uint32_t* data : toFree) delete[] data;
  }

  size_t keptBytes() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  static constexpr size_t kSlots = storage_pool::kMaxKeptBuffers;

  Kept* freeSlot() {
    for (Kept& k : kept_) {
      if (k.data == nullptr) return &k;
    }
    return nullptr;
  }
  // Only called while some slot is in use.
  Kept& oldestSlot() {
    Kept* oldest = nullptr;
    for (Kept& k : kept_) {
      if (k.data != nullptr && (oldest == nullptr || k.age < oldest->age)) oldest = &k;
    }
    return *oldest;
  }

  std::mutex mutex_;
  std::array<Kept, kSlots> kept_{};
  size_t bytes_ = 0;
  uint64_t clock_ = 0;
};

Pool& pool() {
  // Never destroyed: streams may be released during static destruction.
  static Pool* const instance = new Pool;
  return *instance;
}

// Elements allocated beyond the capacity, to place the first element on a
// cache-line boundary with the plain allocation functions.
constexpr size_t kAlignment = 64;
constexpr size_t kSlack = kAlignment / sizeof(uint32_t);

// Asks for large pages under a large buffer before its pages are touched:
// the passes walk the buffers along columns, touching a new 4 KiB page at
// nearly every step, and large pages spare them most address translation
// misses. Only advice: where the system does not follow it nothing changes.
void adviseLargePages(uint32_t* block, size_t elements) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<uintptr_t>(block);
  const uintptr_t end = begin + elements * sizeof(uint32_t);
  const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = end & ~(kLargePage - 1);
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)elements;
#endif
}

bool isKeptSize(size_t capacity) { return capacity * sizeof(uint32_t) >= storage_pool::kMinKeptBytes; }

}  // namespace

StreamStorage::StreamStorage(uint32_t* block, size_t capacity) : block_(block), capacity_(capacity) {
  if (block_ == nullptr) return;
  const auto address = reinterpret_cast<uintptr_t>(block_);
  const uintptr_t aligned = (address + kAlignment - 1) & ~uintptr_t{kAlignment - 1};
  data_ = block_ + (aligned - address) / sizeof(uint32_t);
}

StreamStorage::StreamStorage(StreamStorage&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)) {}

StreamStorage& StreamStorage::operator=(StreamStorage&& other) noexcept {
  if (this != &other) {
    release();
    block_ = std::exchange(other.block_, nullptr);
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

StreamStorage::~StreamStorage() { release(); }

StreamStorage StreamStorage::acquire(size_t count) {
  if (count == 0) count = 1;
  if (isKeptSize(count)) {
    size_t capacity = 0;
    if (uint32_t* block = pool().take(count, capacity)) return {block, capacity};
  }
  auto* block = new (std::nothrow) uint32_t[count + kSlack];
  if (block != nullptr && isKeptSize(count)) adviseLargePages(block, count + kSlack);
  return {block, count};
}

void StreamStorage::release() {
  if (block_ == nullptr) return;
  if (isKeptSize(capacity_)) {
    pool().give(block_, capacity_);
  } else {
    delete[] block_;
  }
  block_ = nullptr;
  data_ = nullptr;
  capacity_ = 0;
}

namespace storage_pool {

void releaseAll() { pool().releaseAll(); }
size_t keptBytes() { return pool().keptBytes(); }

}  // namespace storage_pool
}  // namespace brook
