// Per-kernel domain holder and the argument record handed to a run.
#pragma once

#include <cstdint>
#include <map>

#include "runtime/brook_types.h"

namespace brook {

class ConstImpl;
class StreamImpl;

// Holds the domain of a kernel's next run: offset and size in elements of the
// output stream, x (column) and y (row). Its two words, the addresses of the
// offset and the size, are what a run reads.
class KernelInterface {
 public:
  KernelInterface() = default;
  ~KernelInterface() = default;
  KernelInterface(const KernelInterface&) = delete;
  KernelInterface& operator=(const KernelInterface&) = delete;

  void domainOffset(uint4 offset) { offset_ = offset; }
  void domainSize(uint4 size) { size_ = size; }

  const uint4* offsetWord() const { return &offset_; }
  const uint4* sizeWord() const { return &size_; }

 private:
  uint4 offset_;
  uint4 size_;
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
