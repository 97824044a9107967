#include "tests/reliability/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace reliability {
namespace {

std::atomic<uint64_t> made{0};
std::atomic<int64_t> live{0};
// Only the thread that armed the failure sees it: the pool's own machinery
// allocates on its threads outside any task, where an exception cannot be
// handed back and the pool ends the process, so its allocations are left alone.
std::atomic<std::thread::id> armedThread{};
thread_local uint64_t madeHere = 0;
std::atomic<uint64_t> failAt{0};  // allocation number on the armed thread to fail, 0: none

void* allocate(std::size_t size) {
  made.fetch_add(1);
  if (armedThread.load() == std::this_thread::get_id() && ++madeHere == failAt.load()) {
    throw std::bad_alloc();
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  live.fetch_add(1);
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  live.fetch_sub(1);
  std::free(p);
}

}  // namespace

void failAllocation(uint64_t n) {
  armedThread.store(n == 0 ? std::thread::id{} : std::this_thread::get_id());
  madeHere = 0;
  failAt.store(n);
}
uint64_t allocationCount() { return made.load(); }
int64_t liveAllocations() { return live.load(); }

}  // namespace reliability

// Aligned forms are not replaced: nothing in the library over-aligns.
void* operator new(std::size_t size) { return reliability::allocate(size); }
void* operator new[](std::size_t size) { return reliability::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return reliability::allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return reliability::allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { reliability::release(p); }
void operator delete[](void* p) noexcept { reliability::release(p); }
void operator delete(void* p, std::size_t) noexcept { reliability::release(p); }
void operator delete[](void* p, std::size_t) noexcept { reliability::release(p); }
