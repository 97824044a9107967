/*
 * Makes small pieces of kernel text from single words, instructions and opcodes, without keeping
 * any state.
 */
#include "runtime/il/opencl_c/kernel_text.h"

#include <cstdio>

#include "runtime/il/alu_table.h"
#include "runtime/il/dumper.h"
#include "runtime/il/opencl_c/translator.h"

namespace brook::il::opencl_c {

std::string hexWord(uint32_t word) {
  char text[16];
  // The result takes 11 characters and a terminator, which fits the 16 bytes.
  std::snprintf(text, sizeof text, "0x%08Xu", word);
  return text;
}

std::vector<std::string> instructionLines(const Program& program) {
  // The dump holds one line per instruction at its end.
  const std::string text = dump(program);
  std::vector<std::string> lines(program.code.size());
  size_t end = text.size();
  for (size_t k = program.code.size(); k-- > 0;) {
    // The current line's newline is at end - 1, so the search starts one before it. For "a\nb\n",
    // end is 4 and start becomes 2. On the text's first line rfind returns npos, and adding 1
    // wraps to 0.
    const size_t start = text.rfind('\n', end - 2) + 1;
    std::string line = text.substr(start, end - 1 - start);
    line.erase(0, line.find_first_not_of(' '));
    lines[k] = std::move(line);
    end = start;
  }
  return lines;
}

std::string aluExpression(Opcode op, const std::string& a, const std::string& b, const std::string& c) {
  const std::string* operands[] = {&a, &b, &c};
  std::string text(aluMeaning(op).openclHelper);
  text += '(';
  // Operands past srcCount are not read, so callers may leave them empty.
  for (size_t k = 0; k < opcodeInfo(op).srcCount; ++k) {
    if (k > 0) text += ", ";
    text += *operands[k];
  }
  return text + ')';
}

}  // namespace brook::il::opencl_c
