/*
 * Makes program text fit for error messages by escaping and shortening it.
 */
#include "runtime/il/error_text.h"

namespace brook::il {

namespace {
constexpr size_t kMaxQuotedLength = 64;
}

std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The cut comes before escaping, so the limit counts input bytes: 64 control bytes still print
  // as 256 characters.
  const bool cut = text.size() > kMaxQuotedLength;
  if (cut) text = text.substr(0, kMaxQuotedLength);
  for (char ch : text) {
    // Avoids negative values where char is signed, which would break the shift and the kHex index.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  if (cut) out += "...";
  return out;
}

std::string quote(std::string_view text) {
  std::string out = "'";
  out += printable(text);
  out += '\'';
  return out;
}

}  // namespace brook::il
