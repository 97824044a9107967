// Text to Program. assemble() parses IL text of the form
//
//   il_ps_2_0
//   <declarations>           dcl_* lines (see declaration_parser.h)
//   <main part> endmain
//   func N <body> ret        any number of functions
//   end
//
// and validates the result (see validator.h), so that a returned Program can
// be executed without further checks. Comments run from ';' or '//' to the
// end of the line; blank lines and indentation are ignored; keywords are
// case-sensitive. Bad input of any kind yields the first error, with its line,
// column and the offending text; assemble() never throws for bad input.
#pragma once

#include <string_view>

#include "runtime/il/program.h"
#include "runtime/il/result.h"

namespace brook::il {

inline constexpr std::string_view kProgramHeader = "il_ps_2_0";

Result<Program> assemble(std::string_view text);

}  // namespace brook::il
