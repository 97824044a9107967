// A value of its own for every thread that uses one shared object. Kernel
// objects and domain holders are made once and shared by all calls, but what
// a call writes into them (the domain of its next run, the arguments it
// binds) must be that call's alone, so calls on different threads can run
// side by side without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace brook {

template <typename T>
class PerThread {
 public:
  PerThread() : id_(nextId().fetch_add(1, std::memory_order_relaxed)) {}
  PerThread(const PerThread&) = delete;
  PerThread& operator=(const PerThread&) = delete;

  // The calling thread's value, value-initialised on the thread's first use.
  // The reference stays valid until the thread ends.
  T& local() const { return values()[id_]; }

 private:
  // Owners are told apart by a number that is never reused, so an object
  // made at the address of a destroyed one never sees the old values. A
  // thread keeps the values of owners it used until it ends; the library has
  // a handful of owners, so that is a few words per thread.
  static std::atomic<uint64_t>& nextId() {
    static std::atomic<uint64_t> next{1};
    return next;
  }
  static std::unordered_map<uint64_t, T>& values() {
    // Elements of an unordered map do not move when others are added.
    thread_local std::unordered_map<uint64_t, T> perThread;
    return perThread;
  }

  uint64_t id_;
};

}  // namespace brook
