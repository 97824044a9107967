// A parsed and validated IL program. Everything the executor needs is
// decoded here: operands carry their register file, index, swizzle, write
// mask and negate bits; control flow carries resolved jump targets. A Program
// is only built by assemble(), which validates it once, so the executor can
// run it without checks: its constructor is private and its fields are
// const, so no Program exists that assemble() did not make and check.
// Programs compare equal when they would run the same way, which is what the
// dump round trip relies on.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/il/limits.h"
#include "runtime/il/opcodes.h"
#include "runtime/il/result.h"

namespace brook::il {

enum class RegFile : uint8_t {
  Temp,      // r#: read/write, zero at the start of every element
  Literal,   // l#: read-only, from dcl_literal
  Input,     // v0: read-only, the element's position
  Output,    // o0: write-only, the element's result
  Constant,  // cb0[k]: read-only, bound at run time
};

// Components are numbered x=0, y=1, z=2, w=3; masks use bit c for component c.
inline constexpr uint8_t kAllComponents = 0xF;

struct SrcOperand {
  RegFile file = RegFile::Temp;
  uint16_t index = 0;
  // swizzle[c] is the register component that feeds result component c.
  std::array<uint8_t, 4> swizzle = {0, 1, 2, 3};
  // Bit c negates result component c, after the swizzle.
  uint8_t negate = 0;
  bool operator==(const SrcOperand&) const = default;
};

struct DstOperand {
  RegFile file = RegFile::Temp;
  uint16_t index = 0;
  uint8_t mask = kAllComponents;  // bit c: component c is written
  bool operator==(const DstOperand&) const = default;
};

inline constexpr uint32_t kNoTarget = UINT32_MAX;

struct Instruction {
  Opcode op = Opcode::Mov;
  DstOperand dst;
  std::array<SrcOperand, 3> src;
  uint32_t id = 0;       // function id (call, func) or resource id (sample_resource)
  uint32_t sampler = 0;  // sampler id (sample_resource); it does not change sampling
  // if_*: its else, or its endif when there is none. else: its endif.
  // whileloop and break_*: the loop's endloop. endloop: its whileloop.
  // call: the callee's func instruction.
  uint32_t target = kNoTarget;
  bool operator==(const Instruction&) const = default;
};

enum class ComponentFormat : uint8_t { Unspecified, Float, Sint, Uint };

// A 2d resource sampled with unnormalised coordinates.
struct ResourceDecl {
  uint32_t id = 0;
  std::array<ComponentFormat, 4> formats = {};
  bool operator==(const ResourceDecl&) const = default;
};

struct FunctionEntry {
  uint32_t id = 0;
  uint32_t funcIndex = 0;  // index of the `func` instruction; the body starts after it
  bool operator==(const FunctionEntry&) const = default;
};

namespace detail {

// The fields of a program, written once for both of its forms: `Field<T>` is
// T in the ProgramDraft the assembler fills in, const T in a Program. They
// have no default initialisers (a draft starts value-initialised, all zero),
// so that a field left out where a Program is made from a draft is a
// missing-initialiser warning.
template <template <typename> class Field>
struct ProgramFields {
  // Main part (ending in endmain), then each function (func .. ret), then end.
  Field<std::vector<Instruction>> code;

  // Declarations.
  Field<std::array<std::array<uint32_t, 4>, kMaxLiterals>> literalValues;
  Field<std::bitset<kMaxLiterals>> literalDeclared;
  Field<uint32_t> constantCount;      // dcl_cb cb0[N]; 0 when cb0 is not declared
  Field<uint8_t> inputMask;           // components of v0 declared; 0 when not declared
  Field<uint8_t> outputMask;          // components of o0 declared; 0 when not declared
  Field<std::vector<ResourceDecl>> resources;  // sorted by id

  // Derived by validation.
  Field<std::vector<FunctionEntry>> functions;  // in text order
  Field<uint32_t> tempCount;                    // highest temp index used + 1
  Field<uint32_t> controlDepth;                 // control stack entries the executor may need
  Field<bool> usesInput;                        // some instruction reads v0

  bool operator==(const ProgramFields&) const = default;
};

template <typename T>
using Writable = T;
template <typename T>
using Sealed = const T;

}  // namespace detail

// A program while the assembler parses and validates it.
using ProgramDraft = detail::ProgramFields<detail::Writable>;

class Program : public detail::ProgramFields<detail::Sealed> {
 public:
  bool operator==(const Program&) const = default;

 private:
  friend Result<Program> assemble(std::string_view text);
  explicit Program(ProgramDraft&& draft);
};

}  // namespace brook::il
