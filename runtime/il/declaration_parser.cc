/*
 * Turns dcl_* statements, one per call, into entries of a ProgramDraft. parseDeclaration() picks a
 * handler by the word's base name; the handler checks suffixes and operands, then records the
 * result. The draft is the only state shared between calls, and its filled entries are how a
 * repeat is noticed: a non-zero constant count or mask, a set literal bit, or a resource with the
 * same id. Every failure returns at once with the position of the text at fault.
 */
#include "runtime/il/declaration_parser.h"

#include <algorithm>
#include <string>

#include "runtime/il/error_text.h"
#include "runtime/il/limits.h"
#include "runtime/il/numbers.h"
#include "runtime/il/operand_parser.h"

namespace brook::il {

namespace {

// The error points at the statement's word, because with too few operands there is no token to
// point at. Handlers index st.operands freely once this has passed.
Result<> expectOperands(const Statement& st, size_t count) {
  if (st.operands.size() == count) return {};
  return errorAt(st.line, st.word.column, st.word.text,
                 quote(st.word.text) + " takes " + std::to_string(count) + " operand" +
                     (count == 1 ? "" : "s") + ", found " + std::to_string(st.operands.size()));
}

Result<> expectSuffixes(const Statement& st, const OpcodeWord& word, size_t count) {
  if (word.suffixes.size() == count) return {};
  return errorAt(st.line, st.word.column, st.word.text,
                 "malformed declaration " + quote(st.word.text));
}

// The single suffix of dcl_input_position_interp(...) and dcl_output_usage(...).
Result<> expectOnlyMode(const Statement& st, const OpcodeWord& word, std::string_view mode) {
  // Must come first: it guarantees that suffixes[0] exists.
  if (auto status = expectSuffixes(st, word, 1); !status) return status;
  const WordSuffix& suffix = word.suffixes[0];
  if (suffix.args == mode) return {};
  return errorAt(st.line, suffix.column, suffix.args,
                 "unsupported " + std::string(word.base.text) + " mode " + quote(suffix.args) +
                     " (only " + std::string(mode) + ")");
}

// "v0", "o0" or "o0.xyzw": the declared register and its component mask.
Result<uint8_t> parseDeclaredRegister(const Statement& st, RegFile file) {
  // Reads operand 0 without a check, so callers run expectOperands(st, 1) beforehand.
  const Token& operand = st.operands[0];
  Result<DstOperand> reg = parseDst(operand, st.line);
  if (!reg) return reg.error();
  if (reg.value().file != file) {
    return errorAt(st.line, operand.column, operand.text,
                   quote(st.word.text) + " cannot declare " + quote(operand.text));
  }
  return reg.value().mask;
}

Result<> parseLiteral(const Statement& st, const OpcodeWord& word, ProgramDraft& program) {
  if (auto status = expectSuffixes(st, word, 0); !status) return status;
  if (auto status = expectOperands(st, 5); !status) return status;
  const Token& name = st.operands[0];
  Result<RegisterRef> reg = parseRegister(name, st.line);
  if (!reg) return reg.error();
  // parseRegister() reports how much of the token it used. Comparing that with the token's size
  // rejects trailing text, such as the swizzle in 'l0.x'.
  if (reg.value().file != RegFile::Literal || reg.value().length != name.text.size()) {
    return errorAt(st.line, name.column, name.text, "expected a literal such as 'l0', found " + quote(name.text));
  }
  if (reg.value().index >= kMaxLiterals) {
    return errorAt(st.line, name.column, name.text,
                   "literal " + quote(name.text) + " is out of range (l0 .. l" +
                       std::to_string(kMaxLiterals - 1) + ")");
  }
  // The range check above has to precede this, as the index goes straight into literalDeclared and
  // literalValues.
  const auto index = static_cast<size_t>(reg.value().index);
  if (program.literalDeclared[index]) {
    return errorAt(st.line, name.column, name.text, "literal " + quote(name.text) + " is declared twice");
  }
  // Operand 0 is the name, so component c comes from operand c + 1: in 'dcl_literal l0, 1, 2, 3,
  // 4' component y (c = 1) is operand 2, the value 2.
  for (size_t c = 0; c < 4; ++c) {
    const Token& value = st.operands[c + 1];
    const std::optional<uint32_t> bits = parseLiteralBits(value.text);
    if (!bits) {
      return errorAt(st.line, value.column, value.text, "invalid literal value " + quote(value.text));
    }
    program.literalValues[index][c] = *bits;
  }
  // Set only after all four values have parsed. A literal that fails midway may leave some values
  // behind but is not marked as declared.
  program.literalDeclared.set(index);
  return {};
}

Result<> parseConstantBuffer(const Statement& st, const OpcodeWord& word, ProgramDraft& program) {
  if (auto status = expectSuffixes(st, word, 0); !status) return status;
  if (auto status = expectOperands(st, 1); !status) return status;
  const Token& operand = st.operands[0];
  Result<RegisterRef> reg = parseRegister(operand, st.line);
  if (!reg) return reg.error();
  // The bracketed number arrives as the register index but means a size here: 'cb0[8]' declares
  // entries 0 to 7.
  if (reg.value().file != RegFile::Constant || reg.value().length != operand.text.size()) {
    return errorAt(st.line, operand.column, operand.text, "expected 'cb0[size]', found " + quote(operand.text));
  }
  // Zero has to be refused, since a constantCount of 0 stands for "no cb0 declared" in the
  // duplicate check below and in the dumper.
  if (reg.value().index == 0 || reg.value().index > kMaxConstants) {
    return errorAt(st.line, operand.column, operand.text,
                   "constant buffer size in " + quote(operand.text) + " must be 1 .. " +
                       std::to_string(kMaxConstants));
  }
  if (program.constantCount != 0) {
    return errorAt(st.line, st.word.column, st.word.text, "cb0 is declared twice");
  }
  program.constantCount = static_cast<uint32_t>(reg.value().index);
  return {};
}

Result<> parseInput(const Statement& st, const OpcodeWord& word, ProgramDraft& program) {
  if (auto status = expectOnlyMode(st, word, "linear_noperspective"); !status) return status;
  if (auto status = expectOperands(st, 1); !status) return status;
  Result<uint8_t> mask = parseDeclaredRegister(st, RegFile::Input);
  if (!mask) return mask.error();
  // A mask of 0 means v0 has not been declared, so any other value comes from an earlier
  // declaration. parseOutput() treats o0 the same way.
  if (program.inputMask != 0) return errorAt(st.line, st.word.column, st.word.text, "v0 is declared twice");
  program.inputMask = mask.value();
  return {};
}

Result<> parseOutput(const Statement& st, const OpcodeWord& word, ProgramDraft& program) {
  if (auto status = expectOnlyMode(st, word, "generic"); !status) return status;
  if (auto status = expectOperands(st, 1); !status) return status;
  Result<uint8_t> mask = parseDeclaredRegister(st, RegFile::Output);
  if (!mask) return mask.error();
  if (program.outputMask != 0) return errorAt(st.line, st.word.column, st.word.text, "o0 is declared twice");
  program.outputMask = mask.value();
  return {};
}

// Unspecified has no spelling here, so a suffix cannot select it; an unknown name gives an empty
// optional, which the caller reports.
std::optional<ComponentFormat> formatNamed(std::string_view name) {
  if (name == "float") return ComponentFormat::Float;
  if (name == "sint") return ComponentFormat::Sint;
  if (name == "uint") return ComponentFormat::Uint;
  return {};
}

Result<> parseResource(const Statement& st, const OpcodeWord& word, ProgramDraft& program) {
  if (auto status = expectOperands(st, 0); !status) return status;
  // The id's parentheses follow the base name directly, so its suffix has an empty key:
  // 'dcl_resource_id(0)_type(2d,unnorm)_fmtx(float)' has the keys '', 'type' and 'fmtx'. The size
  // test goes first so that both elements exist when they are read.
  if (word.suffixes.size() < 2 || !word.suffixes[0].key.empty() || word.suffixes[1].key != "type") {
    return errorAt(st.line, st.word.column, st.word.text,
                   "expected 'dcl_resource_id(N)_type(2d,unnorm)...', found " + quote(st.word.text));
  }
  const WordSuffix& idText = word.suffixes[0];
  // Text that does not parse as a number becomes UINT64_MAX, which fails the range check below, so
  // malformed and too large ids share one error.
  const uint64_t id = parseDecimal(idText.args).value_or(UINT64_MAX);
  if (id >= kMaxResources) {
    return errorAt(st.line, idText.column, idText.args,
                   "resource id " + quote(idText.args) + " must be 0 .. " + std::to_string(kMaxResources - 1));
  }

  // The type is "2d,unnorm", blanks around the comma allowed.
  const WordSuffix& type = word.suffixes[1];
  std::string compact;
  for (char ch : type.args) {
    if (ch != ' ' && ch != '\t') compact += ch;
  }
  if (compact != "2d,unnorm") {
    return errorAt(st.line, type.column, type.args,
                   "unsupported resource type " + quote(type.args) + " (only 2d,unnorm)");
  }

  // Built locally and inserted at the end, so a statement with a bad format suffix leaves
  // program.resources unchanged.
  ResourceDecl decl;
  decl.id = static_cast<uint32_t>(id);
  // The lowest component a format suffix may still name. Formats must follow x, y, z, w order
  // without repeats, but may leave gaps: after fmtx and fmtz this is 3, so fmty (1) or another
  // fmtz (2) is refused and fmtw (3) is accepted.
  size_t nextComponent = 0;
  for (size_t s = 2; s < word.suffixes.size(); ++s) {
    const WordSuffix& fmt = word.suffixes[s];
    constexpr std::string_view kKeys[] = {"fmtx", "fmty", "fmtz", "fmtw"};
    const auto* key = std::find(std::begin(kKeys), std::end(kKeys), fmt.key);
    // An unknown key gives 4, one past the last component; the test below returns before that
    // value can index decl.formats.
    const auto component = static_cast<size_t>(key - std::begin(kKeys));
    if (key == std::end(kKeys) || component < nextComponent) {
      return errorAt(st.line, fmt.column, fmt.key,
                     "unexpected resource attribute " + quote(fmt.key) + " in " + quote(st.word.text));
    }
    const std::optional<ComponentFormat> format = formatNamed(fmt.args);
    if (!format) {
      return errorAt(st.line, fmt.column, fmt.args,
                     "unknown component format " + quote(fmt.args) + " (float, sint or uint)");
    }
    decl.formats[component] = *format;
    nextComponent = component + 1;
  }

  // Keeps the resources sorted by id whatever order the text declares them in, and finds
  // duplicates with the same search. With ids 1 and 4 present, 3 is inserted before 4, while a
  // second 4 lands on the existing entry and is refused.
  const auto at = std::lower_bound(program.resources.begin(), program.resources.end(), decl.id,
                                   [](const ResourceDecl& r, uint32_t v) { return r.id < v; });
  if (at != program.resources.end() && at->id == decl.id) {
    return errorAt(st.line, idText.column, idText.args, "resource " + quote(idText.args) + " is declared twice");
  }
  program.resources.insert(at, decl);
  return {};
}

}  // namespace

// Looks at the prefix only, so a misspelt dcl_ word still counts as a declaration;
// parseDeclaration() is what rejects it.
bool isDeclaration(std::string_view base) { return base.starts_with("dcl_"); }

Result<> parseDeclaration(const Statement& st, const OpcodeWord& word, ProgramDraft& program) {
  const std::string_view base = word.base.text;
  if (base == "dcl_literal") return parseLiteral(st, word, program);
  if (base == "dcl_cb") return parseConstantBuffer(st, word, program);
  if (base == "dcl_input_position_interp") return parseInput(st, word, program);
  if (base == "dcl_output_usage") return parseOutput(st, word, program);
  if (base == "dcl_resource_id") return parseResource(st, word, program);
  return errorAt(st.line, word.base.column, base, "unknown declaration " + quote(base));
}

}  // namespace brook::il
