// Parses register operands.
//
//   destination:  reg [ '.' mask ]
//   source:       [ '-' ] reg [ '.' swizzle ] [ '_neg(' components ')' ]
//   reg:          r# | l# | v# | o# | cb#[#]
//
// A mask (also used for `_neg(...)` and declarations) is either positional,
// each of up to four characters being '_' or the letter of its own position
// (".x_z_", "._y", ".xyzw"), or letters only in increasing order (".y", ".xz").
// A swizzle is one to four letters from xyzw in any order; a short swizzle
// repeats its last letter, so ".x" reads ".xxxx" and ".xy" reads ".xyyy".
// '-' negates all four result components, `_neg(...)` the listed ones.
// Limits on register indices are checked here; whether an operand's register
// may be used by its instruction is the validator's job.
#pragma once

#include <cstdint>

#include "runtime/il/program.h"
#include "runtime/il/result.h"
#include "runtime/il/source_reader.h"

namespace brook::il {

struct RegisterRef {
  RegFile file = RegFile::Temp;
  uint64_t index = 0;  // for cb#[k], k; not yet range-checked
  size_t length = 0;   // characters consumed
};

// Reads the register at the start of `operand` (a bank number other than 0,
// as in v1, o2 or cb1[0], is an error).
Result<RegisterRef> parseRegister(const Token& operand, int line);

// Parses a mask such as "xy__" or "xz", starting at `column`.
Result<uint8_t> parseMask(std::string_view text, int column, int line);

Result<DstOperand> parseDst(const Token& operand, int line);
Result<SrcOperand> parseSrc(const Token& operand, int line);

}  // namespace brook::il
