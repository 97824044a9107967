/*
 * Reads the text line by line, on demand, and turns each line that holds code into one Statement.
 * A call to next() resumes at pos_, drops the comment, checks length and bytes, then cuts out the
 * opcode word and the operands. pos_ moves past a line before the line is examined, even when it
 * turns out to be in error. Tokens are views into the text given to the constructor, which must
 * outlive them.
 */
#include "runtime/il/source_reader.h"

#include <string>
#include <utility>

#include "runtime/il/error_text.h"
#include "runtime/il/limits.h"

namespace brook::il {

namespace {

// '\r' counts as blank, so the one left by a "\r\n" line end is trimmed like a trailing space.
bool isSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }

bool isAllowed(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return isSpace(ch) || (byte >= 0x20 && byte < 0x7F);
}

// The code part of a line: everything before ';' or "//".
std::string_view stripComment(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ';') return line.substr(0, i);
    if (line[i] == '/' && i + 1 < line.size() && line[i + 1] == '/') return line.substr(0, i);
  }
  return line;
}

int columnOf(size_t offset) { return static_cast<int>(offset) + 1; }

}  // namespace

Result<std::optional<Statement>> StatementReader::next() {
  while (pos_ < text_.size()) {
    size_t newline = text_.find('\n', pos_);
    // The last line may lack its newline; pos_ then becomes size + 1, which ends the loop on the
    // next call.
    if (newline == std::string_view::npos) newline = text_.size();
    const std::string_view line = text_.substr(pos_, newline - pos_);
    pos_ = newline + 1;
    ++line_;

    const std::string_view code = stripComment(line);
    // Measured without the comment, so a long comment is accepted. The error shows at most 16 of
    // the excess characters.
    if (code.size() > kMaxLineLength) {
      return errorAt(line_, columnOf(kMaxLineLength), code.substr(kMaxLineLength, 16),
                      "line is longer than " + std::to_string(kMaxLineLength) + " characters");
    }
    // Only the code part is checked: comments may hold any bytes.
    for (size_t i = 0; i < code.size(); ++i) {
      if (!isAllowed(code[i])) {
        return errorAt(line_, columnOf(i), code.substr(i, 1),
                        "invalid character " + quote(code.substr(i, 1)));
      }
    }

    size_t i = 0;
    while (i < code.size() && isSpace(code[i])) ++i;
    if (i == code.size()) continue;  // blank or comment-only line

    // The opcode word ends at the first blank outside parentheses, so
    // suffixes such as "_type(2d, unnorm)" may contain blanks.
    const size_t wordStart = i;
    int depth = 0;
    while (i < code.size() && (depth > 0 || !isSpace(code[i]))) {
      if (code[i] == '(') ++depth;
      // A stray ')' leaves depth at 0; if it went to -1, a later '(' would only bring it back to 0
      // and a blank inside would split the word.
      if (code[i] == ')' && depth > 0) --depth;
      ++i;
    }
    Statement out;
    out.line = line_;
    out.word = Token{code.substr(wordStart, i - wordStart), columnOf(wordStart)};

    while (i < code.size() && isSpace(code[i])) ++i;
    if (i == code.size()) return std::optional(std::move(out));

    // Operands are separated by commas; none may be empty or hold blanks.
    while (true) {
      const size_t start = i;
      size_t end = code.find(',', start);
      if (end == std::string_view::npos) end = code.size();
      size_t first = start;
      while (first < end && isSpace(code[first])) ++first;
      size_t last = end;
      while (last > first && isSpace(code[last - 1])) --last;
      if (first == last) {
        // In "iadd r0,,r1" the error points at the second comma, column 9. After a trailing comma
        // there is no such character, so it points one past the code with an empty text.
        const size_t at = end < code.size() ? end : first;
        return errorAt(line_, columnOf(at), code.substr(at, 1), "missing operand");
      }
      const std::string_view operand = code.substr(first, last - first);
      for (size_t k = 0; k < operand.size(); ++k) {
        if (isSpace(operand[k])) {
          return errorAt(line_, columnOf(first + k), operand,
                          "operands must be separated by ',' in " + quote(operand));
        }
      }
      out.operands.push_back(Token{operand, columnOf(first)});
      if (end == code.size()) break;
      i = end + 1;
    }
    return std::optional(std::move(out));
  }
  return std::optional<Statement>();
}

}  // namespace brook::il
