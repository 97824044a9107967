// Parses one instruction statement (anything but a declaration) into an
// Instruction, recording where its parts were written for the validator.
#pragma once

#include "runtime/il/opcode_word.h"
#include "runtime/il/program.h"
#include "runtime/il/result.h"
#include "runtime/il/source_reader.h"
#include "runtime/il/validator.h"

namespace brook::il {

struct ParsedInstruction {
  Instruction instruction;
  InstructionSource source;
};

Result<ParsedInstruction> parseInstruction(const Statement& statement, const OpcodeWord& word);

}  // namespace brook::il
