/*
 * Turns the text of one operand token into a register file, an index and a mask or swizzle, or
 * into an error that carries the line and column of the offending characters. Destinations and
 * sources take the same path: parseRegister reads the register at the front and reports how many
 * characters it used, checkIndex tests the index against its file's limit, and the caller parses
 * what is left. The index stays 64 bits wide until that check has passed, and is then narrowed to
 * 16. parseMask serves both destination masks and the list inside `_neg(...)`. No state is kept
 * between calls.
 */
#include "runtime/il/operand_parser.h"

#include <string>

#include "runtime/il/error_text.h"
#include "runtime/il/limits.h"
#include "runtime/il/numbers.h"

namespace brook::il {

namespace {

// A letter's position here is its component number, and so also its bit in a mask: z is 2, bit
// 0x4.
constexpr std::string_view kComponentLetters = "xyzw";

// Gives -1 for anything but the four letters, '_' included, so callers must deal with '_' before
// they ask.
int componentOf(char ch) {
  const size_t at = kComponentLetters.find(ch);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Returns 0 when `from` is at or past the end, so a caller may pass the position after a prefix or
// '[' without checking that the text goes on.
size_t digitRun(std::string_view text, size_t from) {
  size_t end = from;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end - from;
}

// The limit is exclusive: 1 for v and o means that index 0 alone passes.
uint64_t indexLimit(RegFile file) {
  switch (file) {
    case RegFile::Temp: return kMaxTemps;
    case RegFile::Literal: return kMaxLiterals;
    case RegFile::Input:
    case RegFile::Output: return 1;
    case RegFile::Constant: return kMaxConstants;
  }
  return 0;
}

// Checks the range of an operand's register index.
Result<> checkIndex(const RegisterRef& reg, const Token& operand, int line) {
  // This must run before the index is cast to uint16_t, or 65536 would turn into register 0.
  if (reg.index < indexLimit(reg.file)) return {};
  // Cut to the register's own characters, so that for `v1.xy` the message quotes `v1`. `operand`
  // must therefore be the same token that parseRegister measured.
  const std::string_view text = operand.text.substr(0, reg.length);
  switch (reg.file) {
    case RegFile::Temp:
      return errorAt(line, operand.column, text,
                     "temporary register " + quote(text) + " is out of range (r0 .. r" +
                         std::to_string(kMaxTemps - 1) + ")");
    case RegFile::Literal:
      return errorAt(line, operand.column, text,
                     "literal " + quote(text) + " is out of range (l0 .. l" +
                         std::to_string(kMaxLiterals - 1) + ")");
    case RegFile::Input:
      return errorAt(line, operand.column, text, "unknown input register " + quote(text) + " (only v0)");
    case RegFile::Output:
      return errorAt(line, operand.column, text, "unknown output register " + quote(text) + " (only o0)");
    case RegFile::Constant:
      return errorAt(line, operand.column, text,
                     "constant " + quote(text) + " is out of range (at most " +
                         std::to_string(kMaxConstants) + " entries)");
  }
  return {};
}

}  // namespace

// The prefix picks the file and where the digits start: offset 2 after `cb`, 1 after a single
// letter. Text after the register is not an error here; the caller goes on from `length`.
Result<RegisterRef> parseRegister(const Token& operand, int line) {
  const std::string_view text = operand.text;
  RegisterRef reg;
  size_t i = 1;
  if (text.starts_with("cb")) {
    reg.file = RegFile::Constant;
    i = 2;
  } else if (!text.empty() && text[0] == 'r') {
    reg.file = RegFile::Temp;
  } else if (!text.empty() && text[0] == 'l') {
    reg.file = RegFile::Literal;
  } else if (!text.empty() && text[0] == 'v') {
    reg.file = RegFile::Input;
  } else if (!text.empty() && text[0] == 'o') {
    reg.file = RegFile::Output;
  } else {
    return errorAt(line, operand.column, text, "expected a register, found " + quote(text));
  }

  const size_t digits = digitRun(text, i);
  if (digits == 0) {
    return errorAt(line, operand.column, text, "missing register number in " + quote(text));
  }
  // When parseDecimal yields no value, UINT64_MAX stands in. No limit can be greater than that, so
  // checkIndex refuses the register instead of accepting some smaller number.
  const uint64_t number = parseDecimal(text.substr(i, digits)).value_or(UINT64_MAX);
  i += digits;
  // For these files the number is the register index and the register ends at its last digit:
  // `r12.xy` gives index 12 and length 3.
  if (reg.file != RegFile::Constant) {
    reg.index = number;
    reg.length = i;
    return reg;
  }

  // For cb the first number is the bank, which is checked here and not stored; `index` will hold
  // the entry in the brackets.
  if (number != 0) {
    return errorAt(line, operand.column, text.substr(0, i),
                   "unknown constant buffer " + quote(text.substr(0, i)) + " (only cb0)");
  }
  if (i >= text.size() || text[i] != '[') {
    return errorAt(line, operand.column + static_cast<int>(i), text.substr(i),
                   "expected '[' after 'cb0' in " + quote(text));
  }
  // In `cb0[12].x`, i is 3 at the '[', two digits follow, close is 6 and the length becomes 7,
  // which leaves `.x` to the caller.
  const size_t entryDigits = digitRun(text, i + 1);
  const size_t close = i + 1 + entryDigits;
  // `close` is compared with the size before it is used as an index, because in `cb0[12` it lies
  // one past the last character.
  if (entryDigits == 0 || close >= text.size() || text[close] != ']') {
    return errorAt(line, operand.column + static_cast<int>(i), text.substr(i),
                   "expected 'cb0[number]' in " + quote(text));
  }
  reg.index = parseDecimal(text.substr(i + 1, entryDigits)).value_or(UINT64_MAX);
  reg.length = close + 1;
  return reg;
}

Result<uint8_t> parseMask(std::string_view text, int column, int line) {
  if (text.empty()) return errorAt(line, column, text, "empty component list");
  if (text.size() > 4) {
    return errorAt(line, column, text, "mask " + quote(text) + " has more than four components");
  }
  // Any '_' makes the text positional, and so do four characters, since the only four letters in
  // increasing order are xyzw. Both `x_z_` and `xz` give mask 0x5, the first by position and the
  // second by order.
  const bool positional = text.size() == 4 || text.find('_') != std::string_view::npos;
  uint8_t mask = 0;
  int previous = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    const int col = column + static_cast<int>(i);
    if (text[i] == '_' && positional) continue;
    const int comp = componentOf(text[i]);
    if (comp < 0) {
      return errorAt(line, col, text.substr(i, 1),
                     "invalid mask component " + quote(text.substr(i, 1)) + " in " + quote(text));
    }
    // In positional form the letter must match its own index: `_y` is accepted, but `y_` has y at
    // position 0 and fails.
    if (positional && comp != static_cast<int>(i)) {
      return errorAt(line, col, text.substr(i, 1),
                     "mask component " + quote(text.substr(i, 1)) + " is out of position in " + quote(text));
    }
    // The comparison takes in equality, so a repeated letter such as `xx` fails along with `zx`.
    // Starting `previous` at -1 lets x, component 0, come first.
    if (!positional && comp <= previous) {
      return errorAt(line, col, text.substr(i, 1),
                     "mask component " + quote(text.substr(i, 1)) + " is out of order in " + quote(text));
    }
    previous = comp;
    mask = static_cast<uint8_t>(mask | (1u << comp));
  }
  // Reached with no bit set when the text is nothing but underscores, such as `__`; a letter that
  // gets through the loop sets a bit.
  if (mask == 0) return errorAt(line, column, text, "mask " + quote(text) + " selects no component");
  return mask;
}

Result<DstOperand> parseDst(const Token& operand, int line) {
  const std::string_view text = operand.text;
  // Tested before parseRegister, which would otherwise report the '-' as a missing register.
  if (!text.empty() && text[0] == '-') {
    return errorAt(line, operand.column, text, "a destination cannot be negated: " + quote(text));
  }
  Result<RegisterRef> reg = parseRegister(operand, line);
  if (!reg) return reg.error();
  if (auto status = checkIndex(reg.value(), operand, line); !status) return status.error();

  DstOperand dst;
  dst.file = reg.value().file;
  dst.index = static_cast<uint16_t>(reg.value().index);
  size_t i = reg.value().length;
  // With no suffix the mask keeps its default from DstOperand, all four components.
  if (i == text.size()) return dst;
  if (text[i] != '.') {
    return errorAt(line, operand.column + static_cast<int>(i), text.substr(i),
                   "unexpected " + quote(text.substr(i)) + " after register");
  }
  // The column moves past the register and the dot so that errors point into the mask itself. A
  // bare dot, as in `r1.`, passes an empty text, which parseMask rejects.
  Result<uint8_t> mask = parseMask(text.substr(i + 1), operand.column + static_cast<int>(i) + 1, line);
  if (!mask) return mask.error();
  dst.mask = mask.value();
  return dst;
}

// `i` is a cursor into the whole operand, sign included, and moves over the sign, the register,
// the swizzle and the negation in that order. Whatever remains at the end must be one complete
// `_neg(...)`.
Result<SrcOperand> parseSrc(const Token& operand, int line) {
  std::string_view text = operand.text;
  SrcOperand src;
  size_t i = 0;
  if (!text.empty() && text[0] == '-') {
    src.negate = kAllComponents;
    i = 1;
  }
  const auto col = [&](size_t at) { return operand.column + static_cast<int>(at); };

  // The register is parsed from a token that starts after the sign, with its column moved to
  // match, so `length` counts from there. For `-r3.x` the length is 2, and adding it to i = 1
  // lands on the dot at 3.
  const Token rest{text.substr(i), col(i)};
  Result<RegisterRef> reg = parseRegister(rest, line);
  if (!reg) return reg.error();
  if (auto status = checkIndex(reg.value(), rest, line); !status) return status.error();
  src.file = reg.value().file;
  src.index = static_cast<uint16_t>(reg.value().index);
  i += reg.value().length;

  if (i < text.size() && text[i] == '.') {
    const size_t start = ++i;
    // Stops at '_' because a `_neg(...)` may follow the swizzle directly, as in `r1.xy_neg(x)`.
    while (i < text.size() && text[i] != '_') {
      const int comp = componentOf(text[i]);
      if (comp < 0) {
        return errorAt(line, col(i), text.substr(i, 1),
                       "invalid swizzle component " + quote(text.substr(i, 1)) + " in " + quote(text));
      }
      // Checked before the store, so a fifth letter cannot write past the four swizzle entries.
      if (i - start == 4) {
        return errorAt(line, col(start), text.substr(start),
                       "swizzle in " + quote(text) + " has more than four components");
      }
      src.swizzle[i - start] = static_cast<uint8_t>(comp);
      ++i;
    }
    // The fill below reads the last letter given, at i - start - 1, which would wrap around if
    // there were none.
    if (i == start) return errorAt(line, col(start), text.substr(start), "missing swizzle after '.'");
    // For `.xy` two letters were read, so entries 2 and 3 copy entry 1 and the swizzle is 0, 1, 1,
    // 1. Without any swizzle the default 0, 1, 2, 3 stands.
    for (size_t c = i - start; c < 4; ++c) src.swizzle[c] = src.swizzle[i - start - 1];
  }

  if (i < text.size()) {
    constexpr std::string_view kNeg = "_neg(";
    const std::string_view tail = text.substr(i);
    // The first ')' must also be the last character, which rejects trailing text such as
    // `_neg(x)y`.
    const size_t close = tail.find(')');
    if (!tail.starts_with(kNeg) || close == std::string_view::npos || close + 1 != tail.size()) {
      return errorAt(line, col(i), tail, "unexpected " + quote(tail) + " after source register");
    }
    // `negate` is non-zero here just when a leading '-' was read, so `-r0_neg(x)` is refused
    // rather than having one form override the other.
    if (src.negate != 0) {
      return errorAt(line, col(i), tail, "negation is given twice in " + quote(text));
    }
    Result<uint8_t> mask = parseMask(tail.substr(kNeg.size(), close - kNeg.size()),
                                     col(i + kNeg.size()), line);
    if (!mask) return mask.error();
    // The bits name result components, not register ones: in `r1.yx_neg(x)` the value negated is
    // the one read from y, because y feeds result x.
    src.negate = mask.value();
  }
  return src;
}

}  // namespace brook::il
