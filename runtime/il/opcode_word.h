// Splits an opcode word such as "sample_resource(0)_sampler(1)" or
// "dcl_resource_id(0)_type(2d,unnorm)_fmtx(float)" into its base name and its
// parenthesised suffixes. The first suffix follows the base directly and has
// an empty key; each further one is written "_key(args)".
#pragma once

#include <string_view>
#include <vector>

#include "runtime/il/result.h"
#include "runtime/il/source_reader.h"

namespace brook::il {

struct WordSuffix {
  std::string_view key;   // "" for the first suffix, else e.g. "sampler"
  std::string_view args;  // the text inside the parentheses, blanks trimmed
  int column = 0;         // column of the key (or of '(' for the first suffix)
};

struct OpcodeWord {
  Token base;
  std::vector<WordSuffix> suffixes;
};

Result<OpcodeWord> splitOpcodeWord(const Token& word, int line);

}  // namespace brook::il
