#include "runtime/il/assembler.h"

#include <string>
#include <vector>

#include "runtime/il/declaration_parser.h"
#include "runtime/il/error_text.h"
#include "runtime/il/instruction_parser.h"
#include "runtime/il/limits.h"
#include "runtime/il/opcode_word.h"
#include "runtime/il/source_reader.h"
#include "runtime/il/validator.h"

namespace brook::il {

Result<Program> assemble(std::string_view text) {
  StatementReader reader(text);
  Statement st;
  AssembleError error;

  StatementReader::Step step = reader.next(st, error);
  if (step == StatementReader::Step::Error) return error;
  if (step == StatementReader::Step::EndOfText) {
    return errorAt(reader.endLine(), 1, "", "missing '" + std::string(kProgramHeader) + "' header");
  }
  if (st.word.text != kProgramHeader || !st.operands.empty()) {
    return errorAt(st.line, st.word.column, st.word.text,
                   "expected '" + std::string(kProgramHeader) + "' header, found " + quote(st.word.text));
  }

  Program program;
  std::vector<InstructionSource> sources;
  bool ended = false;
  while ((step = reader.next(st, error)) == StatementReader::Step::Statement) {
    if (ended) return errorAt(st.line, st.word.column, st.word.text, quote(st.word.text) + " after 'end'");
    Result<OpcodeWord> word = splitOpcodeWord(st.word, st.line);
    if (!word) return word.error();

    if (isDeclaration(word.value().base.text)) {
      if (!program.code.empty()) {
        return errorAt(st.line, st.word.column, word.value().base.text,
                       "declaration " + quote(word.value().base.text) + " after the first instruction");
      }
      if (auto failure = parseDeclaration(st, word.value(), program)) return *failure;
      continue;
    }

    if (program.code.size() == kMaxInstructions) {
      return errorAt(st.line, st.word.column, st.word.text,
                     "program has more than " + std::to_string(kMaxInstructions) + " instructions");
    }
    Result<ParsedInstruction> parsed = parseInstruction(st, word.value());
    if (!parsed) return parsed.error();
    ended = parsed.value().instruction.op == Opcode::End;
    program.code.push_back(parsed.value().instruction);
    sources.push_back(parsed.value().source);
  }
  if (step == StatementReader::Step::Error) return error;
  if (!ended) return errorAt(reader.endLine(), 1, "", "missing 'end'");

  if (auto failure = validate(program, sources)) return *failure;
  return program;
}

}  // namespace brook::il
