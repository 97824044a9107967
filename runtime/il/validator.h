// The validation pass. It runs once, after parsing, and establishes every
// fact the executor relies on instead of checking at run time:
//  - each operand's register may be used that way (read or written), is
//    declared, and only declared components of v0 / o0 are touched;
//  - the program is laid out as main part .. endmain, func N .. ret blocks,
//    end; if/else/endif and whileloop/endloop balance inside each part, and
//    break_* sits inside a loop;
//  - every call names a defined function and the call graph has no cycle;
//  - nesting stays within kMaxBlockDepth and, along call chains, within
//    kMaxControlDepth.
// It also fills in the draft's derived fields: jump targets, the function
// table, tempCount, controlDepth and usesInput.
#pragma once

#include <array>
#include <span>

#include "runtime/il/program.h"
#include "runtime/il/result.h"
#include "runtime/il/source_reader.h"

namespace brook::il {

// Where an instruction was written, for error positions. operands[0] is the
// destination when the opcode has one, followed by the sources; for call and
// func it is the function number.
struct InstructionSource {
  int line = 0;
  Token word;
  std::array<Token, 4> operands;
};

// `sources` holds one entry per instruction of `program.code`.
Result<> validate(ProgramDraft& program, std::span<const InstructionSource> sources);

}  // namespace brook::il
