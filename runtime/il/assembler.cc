/*
 * Turns program text into a Program in one pass over its statements: the header is checked first,
 * then declarations fill a draft and instructions are appended to it, and the validator sees the
 * whole draft before it is moved into the Program. The first error ends the work and is returned
 * in place of a program.
 */
#include "runtime/il/assembler.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/il/declaration_parser.h"
#include "runtime/il/error_text.h"
#include "runtime/il/instruction_parser.h"
#include "runtime/il/limits.h"
#include "runtime/il/opcode_word.h"
#include "runtime/il/source_reader.h"
#include "runtime/il/validator.h"

namespace brook::il {

Program::Program(ProgramDraft&& draft)
    : ProgramFields{std::move(draft.code),      draft.literalValues,        draft.literalDeclared,
                    draft.constantCount,        draft.inputMask,            draft.outputMask,
                    std::move(draft.resources), std::move(draft.functions), draft.tempCount,
                    draft.controlDepth,         draft.usesInput} {}

Result<Program> assemble(std::string_view text) {
  StatementReader reader(text);

  Result<std::optional<Statement>> next = reader.next();
  if (!next) return next.error();
  if (!next.value()) {
    return errorAt(reader.endLine(), 1, "", "missing '" + std::string(kProgramHeader) + "' header");
  }
  const Statement& header = *next.value();
  if (header.word.text != kProgramHeader || !header.operands.empty()) {
    return errorAt(header.line, header.word.column, header.word.text,
                   "expected '" + std::string(kProgramHeader) + "' header, found " + quote(header.word.text));
  }

  ProgramDraft program{};
  std::vector<InstructionSource> sources;
  bool ended = false;
  // Stops on a read error as well as at the end of the text; the test of next after the loop tells
  // the two apart. Each assignment replaces the statement that header refers to, so header must
  // not be used from here on.
  while ((next = reader.next()) && next.value()) {
    const Statement& st = *next.value();
    // Tested before the statement is split or parsed, so anything after 'end' gets this error,
    // declarations included.
    if (ended) return errorAt(st.line, st.word.column, st.word.text, quote(st.word.text) + " after 'end'");
    Result<OpcodeWord> word = splitOpcodeWord(st.word, st.line);
    if (!word) return word.error();

    if (isDeclaration(word.value().base.text)) {
      if (!program.code.empty()) {
        return errorAt(st.line, st.word.column, word.value().base.text,
                       "declaration " + quote(word.value().base.text) + " after the first instruction");
      }
      if (auto status = parseDeclaration(st, word.value(), program); !status) return status.error();
      continue;
    }

    // Exactly kMaxInstructions are accepted, the closing 'end' counted among them.
    if (program.code.size() == kMaxInstructions) {
      return errorAt(st.line, st.word.column, st.word.text,
                     "program has more than " + std::to_string(kMaxInstructions) + " instructions");
    }
    Result<ParsedInstruction> parsed = parseInstruction(st, word.value());
    if (!parsed) return parsed.error();
    ended = parsed.value().instruction.op == Opcode::End;
    program.code.push_back(parsed.value().instruction);
    // Pushed in step with program.code, so entry i of both describes the same instruction.
    sources.push_back(parsed.value().source);
  }
  if (!next) return next.error();
  if (!ended) return errorAt(reader.endLine(), 1, "", "missing 'end'");

  if (auto status = validate(program, sources); !status) return status.error();
  return Program(std::move(program));
}

}  // namespace brook::il
