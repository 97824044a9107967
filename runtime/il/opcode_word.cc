/*
 * Scans an opcode word from left to right, cutting it into a base name and bracketed suffixes.
 * Each loop pass consumes one "(args)" and, if text remains, the "_key" that must lead to the next
 * '('. Errors carry the column in the source line. The results are views into the word's text, so
 * that text must outlive them.
 */
#include "runtime/il/opcode_word.h"

#include "runtime/il/error_text.h"

namespace brook::il {

namespace {

bool isKeyChar(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'); }

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

Result<OpcodeWord> splitOpcodeWord(const Token& word, int line) {
  const std::string_view text = word.text;
  const auto columnAt = [&](size_t offset) { return word.column + static_cast<int>(offset); };
  OpcodeWord out;
  size_t i = text.find('(');
  // With no '(' i is npos, and substr then yields the whole word as the base.
  out.base = Token{text.substr(0, i), word.column};
  if (i == std::string_view::npos) return out;
  if (i == 0) return errorAt(line, word.column, text, "missing instruction name before '('");

  size_t keyStart = i;
  while (i < text.size()) {
    // Here text[i] == '(' and text[keyStart, i) is the key (possibly empty).
    const size_t close = text.find_first_of("()", i + 1);
    // Brackets do not nest: a second '(' before the ')' counts as unclosed.
    if (close == std::string_view::npos || text[close] == '(') {
      return errorAt(line, columnAt(i), text.substr(i), "unclosed '(' in " + quote(text));
    }
    // For "sample_resource(0)_sampler(1)" the first pass stores key "" with args "0" at offset 15,
    // the second key "sampler" with args "1" at offset 19.
    out.suffixes.push_back(WordSuffix{text.substr(keyStart, i - keyStart),
                                      trim(text.substr(i + 1, close - i - 1)), columnAt(keyStart)});
    i = close + 1;
    if (i == text.size()) break;
    if (text[i] != '_') {
      return errorAt(line, columnAt(i), text.substr(i), "expected '_' after ')' in " + quote(text));
    }
    keyStart = ++i;
    while (i < text.size() && isKeyChar(text[i])) ++i;
    // Rejects an empty key, a key that ends the word, and a key followed by anything but '(', so
    // the next pass starts on a '('.
    if (i == keyStart || i == text.size() || text[i] != '(') {
      return errorAt(line, columnAt(keyStart), text.substr(keyStart),
                     "expected '_name(...)' in " + quote(text));
    }
  }
  return out;
}

}  // namespace brook::il
