// Splits IL text into statements: one per non-blank line, with comments
// (';' or '//' to the end of the line) removed. A statement is its first word
// (the opcode, which may carry suffixes such as "(0)_sampler(0)") and its
// comma-separated operands, each with its 1-based column.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "runtime/il/result.h"

namespace brook::il {

struct Token {
  std::string_view text;
  int column = 0;
};

struct Statement {
  int line = 0;
  Token word;
  std::vector<Token> operands;
};

class StatementReader {
 public:
  explicit StatementReader(std::string_view text) : text_(text) {}

  // The next statement, nothing at the end of the text, or the error of a
  // line holding a byte outside printable ASCII, an overlong line or a
  // malformed operand list.
  Result<std::optional<Statement>> next();

  // The position just past the last line, for errors about what is missing.
  int endLine() const { return line_ + 1; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 0;
};

}  // namespace brook::il
