// Parses the declaration statements (dcl_*) into a Program's declaration
// tables:
//
//   dcl_literal lN, a, b, c, d            four 32-bit values (see numbers.h)
//   dcl_cb cb0[N]                         N constant entries, 1 <= N <= kMaxConstants
//   dcl_input_position_interp(linear_noperspective) v0[.mask]
//   dcl_output_usage(generic) o0[.mask]
//   dcl_resource_id(N)_type(2d,unnorm)[_fmtx(f)][_fmty(f)][_fmtz(f)][_fmtw(f)]
//                                         f is float, sint or uint
//
// Each may be given once (each literal index once, each resource id once).
#pragma once

#include "runtime/il/opcode_word.h"
#include "runtime/il/program.h"
#include "runtime/il/result.h"
#include "runtime/il/source_reader.h"

namespace brook::il {

bool isDeclaration(std::string_view base);

Result<> parseDeclaration(const Statement& statement, const OpcodeWord& word, ProgramDraft& program);

}  // namespace brook::il
