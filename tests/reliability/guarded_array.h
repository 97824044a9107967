// An int array placed against a protected page, so that any access just past
// its end (or just before its start) faults at once.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace reliability {

// Maps private pages, closes one of them to all access and places a copy of the given ints flush
// against it. Only the chosen side is exact: a small overrun on the other side lands in writable
// slack and goes unnoticed.
enum class Guard { AfterEnd, BeforeStart };

class GuardedArray {
 public:
  GuardedArray(const std::vector<int32_t>& contents, Guard guard) : count_(contents.size()) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = count_ * sizeof(int32_t);
    // Rounds up and adds a page, so even an empty array has one. With 4096-byte pages, 3404 bytes
    // give 1 + 1 = 2 data pages, and 3 mapped with the guard.
    dataPages_ = (bytes + page - 1) / page + 1;
    size_ = (dataPages_ + 1) * page;
    void* map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<unsigned char*>(map);
    if (guard == Guard::AfterEnd) {
      mprotect(base_ + dataPages_ * page, page, PROT_NONE);
      // In that example the data starts at 8192 - 3404 = 4788, still aligned for int32_t.
      data_ = reinterpret_cast<int32_t*>(base_ + dataPages_ * page - bytes);
    } else {
      mprotect(base_, page, PROT_NONE);
      data_ = reinterpret_cast<int32_t*>(base_ + page);
    }
    if (bytes != 0) std::memcpy(data_, contents.data(), bytes);
  }
  ~GuardedArray() { munmap(base_, size_); }
  GuardedArray(const GuardedArray&) = delete;
  GuardedArray& operator=(const GuardedArray&) = delete;

  int32_t* data() { return data_; }
  std::vector<int32_t> contents() const { return {data_, data_ + count_}; }

 private:
  size_t count_;
  size_t dataPages_ = 0;
  size_t size_ = 0;
  unsigned char* base_ = nullptr;
  int32_t* data_ = nullptr;
};

}  // namespace reliability
