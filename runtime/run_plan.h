// A validated kernel run, as the backends receive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brook {

class ConstImpl;
class StreamImpl;

struct RunArgument {
  enum class Kind { Constant, Gather, Output };
  Kind kind;
  const ConstImpl* constant = nullptr;  // for Kind::Constant
  StreamImpl* stream = nullptr;         // for Kind::Gather and Kind::Output
};

// The rectangle of output elements a run computes, in output coordinates.
// Checked to lie inside the output stream and to be non-empty.
struct RunDomain {
  uint32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  size_t count() const { return size_t{width} * height; }
};

struct RunPlan {
  std::vector<RunArgument> arguments;  // in argument index order
  uint32_t outputArgument = 0;
  StreamImpl* output = nullptr;
  RunDomain domain;

  // Marks every stream of the run with the same error.
  void failAll(int32_t code, const char* text) const;
};

}  // namespace brook
