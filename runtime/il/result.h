// How the IL engine reports errors: every function that can fail returns a
// Result, either its value or the first error found. Bad input never throws.
// Errors about program text carry their position; the others (bindings that
// cannot serve a program, a program the compiler cannot handle) carry only
// what is wrong.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace brook::il {

struct Error {
  int line = 0;    // 1-based; 0 when the error is not about a place in the text
  int column = 0;  // 1-based, counting bytes
  std::string text;         // the offending text, as written (non-printable bytes escaped)
  std::string description;  // what is wrong, e.g. "unknown instruction 'iaddd'"

  // "line 12, column 5: unknown instruction 'iaddd'", or the bare
  // description when there is no position.
  std::string message() const {
    if (line == 0) return description;
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + description;
  }
};

// An error that is not about a place in the program text.
inline Error errorOf(std::string description) { return Error{0, 0, {}, std::move(description)}; }

// Either a value or an error; Result<> (Result<void>) is success or an error.
template <typename T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}   // NOLINT: implicit by design
  Result(Error error) : state_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;                                     // success
  Result(Error error) : error_(std::move(error)) {}       // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }

  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace brook::il
