/*
 * Turns one statement into an Instruction together with the source text its parts came from. The
 * table entry found for the base word drives the rest: which suffixes are legal, how many operands
 * must follow, and whether they are registers or a function number. The checks run in that order
 * and the first failure is returned as an error placed at the offending text. The operand count is
 * settled before an operand is parsed, so the later steps index the operands without checking
 * again.
 */
#include "runtime/il/instruction_parser.h"

#include <string>

#include "runtime/il/error_text.h"
#include "runtime/il/limits.h"
#include "runtime/il/numbers.h"
#include "runtime/il/operand_parser.h"

namespace brook::il {

namespace {

// `(N)_sampler(M)` after sample_resource.
Result<> parseResourceSampler(const Statement& st, const OpcodeWord& word, Instruction& in) {
  if (word.suffixes.size() != 2 || !word.suffixes[0].key.empty() || word.suffixes[1].key != "sampler") {
    return errorAt(st.line, st.word.column, st.word.text,
                   "expected 'sample_resource(N)_sampler(M)', found " + quote(st.word.text));
  }
  const WordSuffix& resource = word.suffixes[0];
  const WordSuffix& sampler = word.suffixes[1];
  // Text that parseDecimal rejects becomes UINT64_MAX, which also fails the range check, so one
  // message covers malformed and oversized ids. Comparing in 64 bits before the cast below keeps a
  // huge number from wrapping into the valid range.
  const uint64_t id = parseDecimal(resource.args).value_or(UINT64_MAX);
  if (id >= kMaxResources) {
    return errorAt(st.line, resource.column, resource.args,
                   "resource id " + quote(resource.args) + " must be 0 .. " + std::to_string(kMaxResources - 1));
  }
  const uint64_t samplerId = parseDecimal(sampler.args).value_or(UINT64_MAX);
  if (samplerId >= kMaxSamplers) {
    return errorAt(st.line, sampler.column, sampler.args,
                   "sampler id " + quote(sampler.args) + " must be 0 .. " + std::to_string(kMaxSamplers - 1));
  }
  in.id = static_cast<uint32_t>(id);
  in.sampler = static_cast<uint32_t>(samplerId);
  return {};
}

}  // namespace

Result<ParsedInstruction> parseInstruction(const Statement& st, const OpcodeWord& word) {
  const std::optional<Opcode> op = findOpcode(word.base.text);
  if (!op) return errorAt(st.line, st.word.column, word.base.text, "unknown instruction " + quote(word.base.text));
  const OpcodeInfo& info = opcodeInfo(*op);

  ParsedInstruction out;
  Instruction& in = out.instruction;
  in.op = *op;
  out.source.line = st.line;
  out.source.word = st.word;

  if (info.extra == Extra::ResourceSampler) {
    if (auto status = parseResourceSampler(st, word, in); !status) return status.error();
  } else if (!word.suffixes.empty()) {
    return errorAt(st.line, word.suffixes[0].column, st.word.text.substr(word.base.text.size()),
                   "unexpected suffix on " + quote(word.base.text));
  }

  // A function number is neither a destination nor a source, so it is counted apart. Otherwise an
  // opcode with one destination and two sources expects 3 operands.
  const size_t expected = info.extra == Extra::FunctionId ? 1 : size_t{info.dstCount} + info.srcCount;
  if (st.operands.size() != expected) {
    return errorAt(st.line, st.word.column, st.word.text,
                   quote(info.name) + " takes " + std::to_string(expected) + " operand" +
                       (expected == 1 ? "" : "s") + ", found " + std::to_string(st.operands.size()));
  }
  for (size_t k = 0; k < st.operands.size(); ++k) out.source.operands[k] = st.operands[k];

  // Returns early because the operand is a plain number, which must not reach the register parsers
  // below.
  if (info.extra == Extra::FunctionId) {
    const Token& number = st.operands[0];
    const uint64_t id = parseDecimal(number.text).value_or(UINT64_MAX);
    if (id > kMaxFunctionId) {
      return errorAt(st.line, number.column, number.text,
                     "function number " + quote(number.text) + " must be 0 .. " + std::to_string(kMaxFunctionId));
    }
    in.id = static_cast<uint32_t>(id);
    return out;
  }

  // Shared by both steps below: sources start at operand 1 after a destination, and at operand 0
  // when the opcode has none.
  size_t next = 0;
  if (info.dstCount == 1) {
    Result<DstOperand> dst = parseDst(st.operands[next++], st.line);
    if (!dst) return dst.error();
    in.dst = dst.value();
  }
  for (size_t s = 0; s < info.srcCount; ++s) {
    Result<SrcOperand> src = parseSrc(st.operands[next++], st.line);
    if (!src) return src.error();
    in.src[s] = src.value();
  }
  return out;
}

}  // namespace brook::il
