/*
 * Converts text to 32-bit values without letting an overflow wrap. parseLiteralBits picks the
 * notation by looking at the text: a hex prefix first, then a '.' or exponent for floats, else a
 * decimal integer with an optional sign. The integer helpers accumulate in 64 bits and saturate
 * above UINT32_MAX, which leaves the range check to their caller.
 */
#include "runtime/il/numbers.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace brook::il {

namespace {

std::optional<uint64_t> parseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char ch : digits) {
    uint64_t digit = 0;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<uint64_t>(ch - '0');
    } else if (ch >= 'a' && ch <= 'f') {
      digit = static_cast<uint64_t>(ch - 'a' + 10);
    } else if (ch >= 'A' && ch <= 'F') {
      digit = static_cast<uint64_t>(ch - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
    // Saturating at 2^32 keeps the next step at most 2^36 + 15, so any number of digits fits, and
    // later characters are still checked.
    if (value > UINT32_MAX) value = UINT32_MAX + uint64_t{1};  // saturate: out of range
  }
  return value;
}

std::optional<uint32_t> parseFloatBits(std::string_view text) {
  float value = 0.0f;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars may stop early, so end must reach last: "1.5x" is rejected instead of read as 1.5.
  if (ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return std::bit_cast<uint32_t>(value);
}

}  // namespace

std::optional<uint64_t> parseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(ch - '0');
    // The saturated value times 10 plus 9 still fits 64 bits and is again above UINT32_MAX, so it
    // stays saturated.
    if (value > UINT32_MAX) value = std::numeric_limits<uint64_t>::max() / 16;  // saturate
  }
  return value;
}

std::optional<uint32_t> parseLiteralBits(std::string_view text) {
  // Tested before the float case because 'e' is also a hex digit: "0x1E" is 30, not an exponent.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const std::optional<uint64_t> value = parseHex(text.substr(2));
    if (!value || *value > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(*value);
  }
  if (text.find_first_of(".eE") != std::string_view::npos) {
    // from_chars does not accept a leading '+'.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return parseFloatBits(text);
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::optional<uint64_t> magnitude = parseDecimal(text);
  if (!magnitude) return std::nullopt;
  if (negative) {
    // The negative range reaches one further than INT32_MAX: "-2147483648" becomes 0x80000000, and
    // "-1" becomes 0xFFFFFFFF.
    if (*magnitude > uint64_t{1} << 31) return std::nullopt;
    return static_cast<uint32_t>(0u - static_cast<uint32_t>(*magnitude));
  }
  if (*magnitude > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*magnitude);
}

}  // namespace brook::il
