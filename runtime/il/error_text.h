// Building errors about program text: every error carries its 1-based position and
// the offending text, quoted so that any input bytes print safely.
#pragma once

#include <string>
#include <string_view>

#include "runtime/il/result.h"

namespace brook::il {

// 'text' with bytes outside printable ASCII written as \xNN; text longer than
// a message should carry is cut and marked with "...".
std::string quote(std::string_view text);

// The text as it will appear in Error::text (escaped and cut, unquoted).
std::string printable(std::string_view text);

inline Error errorAt(int line, int column, std::string_view text, std::string description) {
  return Error{line, column, printable(text), std::move(description)};
}

}  // namespace brook::il
