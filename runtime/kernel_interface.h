// Per-kernel domain holder and the argument record handed to a run.
#pragma once

#include <cstdint>
#include <map>

#include "runtime/brook_types.h"
#include "runtime/per_thread.h"

namespace brook {

class ConstImpl;
class StreamImpl;

// Holds the domain of a kernel's next run: offset and size in elements of the
// output stream, x (column) and y (row). Its two words, the addresses of the
// offset and the size, are what a run reads. The holder is shared, but each
// thread sets and reads a domain of its own, so calls on different threads
// never see each other's domains.
class KernelInterface {
 public:
  KernelInterface() = default;
  ~KernelInterface() = default;
  KernelInterface(const KernelInterface&) = delete;
  KernelInterface& operator=(const KernelInterface&) = delete;

  void domainOffset(uint4 offset) { words_.local().offset = offset; }
  void domainSize(uint4 size) { words_.local().size = size; }

  // The calling thread's words; valid while the thread lives.
  const uint4* offsetWord() const { return &words_.local().offset; }
  const uint4* sizeWord() const { return &words_.local().size; }

 private:
  struct DomainWords {
    uint4 offset;
    uint4 size;
  };
  PerThread<DomainWords> words_;
};

// Everything one run needs besides the pushed arguments: the arguments by
// index (plain pointers; the record owns nothing) and the domain words.
struct ArgumentInfo {
  std::map<uint32_t, ConstImpl*> constants;
  std::map<uint32_t, StreamImpl*> gathers;
  std::map<uint32_t, StreamImpl*> outputs;
  const uint4* domainOffset = nullptr;
  const uint4* domainSize = nullptr;
};

}  // namespace brook
