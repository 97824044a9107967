// A parsed and validated IL program. Everything the executor needs is
// decoded here: operands carry their register file, index, swizzle, write
// mask and negate bits; control flow carries resolved jump targets. A Program
// is only built by assemble(), which validates it once, so the executor can
// run it without checks. Programs compare equal when they would run the
// same way, which is what the dump round trip relies on.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "runtime/il/limits.h"
#include "runtime/il/opcodes.h"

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

struct Program {
  // Main part (ending in endmain), then each function (func .. ret), then end.
  std::vector<Instruction> code;

  // Declarations.
  std::array<std::array<uint32_t, 4>, kMaxLiterals> literalValues = {};
  std::bitset<kMaxLiterals> literalDeclared;
  uint32_t constantCount = 0;  // dcl_cb cb0[N]; 0 when cb0 is not declared
  uint8_t inputMask = 0;       // components of v0 declared; 0 when not declared
  uint8_t outputMask = 0;      // components of o0 declared; 0 when not declared
  std::vector<ResourceDecl> resources;  // sorted by id

  // Derived by validation.
  std::vector<FunctionEntry> functions;  // in text order
  uint32_t tempCount = 0;                // highest temp index used + 1
  uint32_t controlDepth = 0;             // control stack entries the executor may need
  bool usesInput = false;                // some instruction reads v0

  bool operator==(const Program&) const = default;
};

}  // namespace brook::il
