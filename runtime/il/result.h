// Errors of the assembler, returned as values: bad input never throws.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace brook::il {

struct AssembleError {
  int line = 0;    // 1-based
  int column = 0;  // 1-based, counting bytes
  std::string text;         // the offending text, as written (non-printable bytes escaped)
  std::string description;  // what is wrong, e.g. "unknown instruction 'iaddd'"

  // "line 12, column 5: unknown instruction 'iaddd'"
  std::string message() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + description;
  }
};

// Either a value or the first error found.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}                // NOLINT: implicit by design
  Result(AssembleError error) : state_(std::move(error)) {}   // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const AssembleError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, AssembleError> state_;
};

}  // namespace brook::il
