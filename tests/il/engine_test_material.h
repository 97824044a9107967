// Material shared by the tests that hold an engine against the executor:
// random words, inputs and positions, the named programs, and a generator
// of random structured programs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kernels/pass_programs.h"
#include "runtime/il/bindings.h"
#include "runtime/il/opcodes.h"
#include "runtime/il/program.h"
#include "tests/il/awkward_words.h"
#include "tests/il/il_test_programs.h"
#include "tests/il/il_test_support.h"

namespace brook::il::iltest {
// Source of the random choices in this header. All draws come from one generator, so adding,
// dropping or reordering a draw changes everything drawn after it for the same seed.
class Words {
 public:
  explicit Words(uint32_t seed) : rng_(seed) {}

  // Awkward words, small integers, small floats and random bits.
  uint32_t any() {
    // Out of ten cases three give awkward words, two integers, two floats and three raw bits.
    switch (pick(10)) {
      case 0:
      case 1:
      case 2: return kAwkwardWords[pick(std::size(kAwkwardWords))];
      case 3:
      // The cast to signed comes before the subtraction, as pick() is unsigned: draws of 0 to 80
      // become -40 to 40.
      case 4: return i(static_cast<int32_t>(pick(81)) - 40);
      case 5:
      // Draws of 0 to 160 become -80 to 80, then halves from -40.0 to 40.0, so both whole and half
      // values occur.
      case 6: return f(static_cast<float>(static_cast<int>(pick(161)) - 80) * 0.5f);
      default: return static_cast<uint32_t>(rng_());
    }
  }
  uint32_t small(size_t below) { return pick(below); }

  // Element positions: mostly texel centres, also NaN, infinities, negative
  // and huge coordinates.
  float position(uint32_t extent) {
    // Seven of the twelve cases fall to the default, a texel centre inside the extent: extent 8
    // gives 0.5 to 7.5. Case 2 stays left of zero, from -0.25 to -4.25.
    switch (pick(12)) {
      case 0: return std::numeric_limits<float>::quiet_NaN();
      case 1: return pick(2) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
      case 2: return -static_cast<float>(pick(5)) - 0.25f;
      case 3: return pick(2) ? 3.0e9f : -0.0f;
      case 4: return std::bit_cast<float>(static_cast<uint32_t>(rng_()));
      default: return static_cast<float>(pick(extent)) + 0.5f;
    }
  }

  // The result lies in 0 to n - 1. n must not be 0, since the remainder would then be undefined;
  // callers that compute n have to rule that out first.
  uint32_t pick(size_t n) { return static_cast<uint32_t>(rng_() % n); }
  std::mt19937& engine() { return rng_; }

 private:
  std::mt19937 rng_;
};

// Storage behind a Bindings.
struct Inputs {
  std::vector<U4> cb0;
  // Texel words by resource id. The data pointers in `resources` point into these vectors, so they
  // must stay alive and keep their size while a view is in use. A copied Inputs would still point
  // into the storage of the one it was copied from.
  std::vector<std::vector<uint32_t>> storage;
  std::vector<Resource> resources;

  Bindings view() const { return Bindings{cb0, resources}; }
};

// Chooses the words of cb0 alone: any() or integers from 0 to 23. Texels are drawn with any()
// under both profiles.
enum class Profile { AnyWords, SmallIntegers };

inline Inputs randomInputs(const Program& program, Words& words, Profile profile) {
  Inputs in;
  // At least one entry is made, even for a program that declares no constants.
  in.cb0.resize(std::max<uint32_t>(program.constantCount, 1));
  for (U4& entry : in.cb0) {
    for (uint32_t& word : entry) word = profile == Profile::AnyWords ? words.any() : words.small(24);
  }
  // Resources are indexed by id, so the size is the highest id plus one, not the number of
  // declarations. A program that declares just id 9 gets ten entries, of which 0 to 8 stay
  // default.
  uint32_t resourceCount = 0;
  for (const ResourceDecl& decl : program.resources) resourceCount = std::max(resourceCount, decl.id + 1);
  in.storage.resize(resourceCount);
  in.resources.resize(resourceCount);
  for (const ResourceDecl& decl : program.resources) {
    Resource& r = in.resources[decl.id];
    r.width = 1 + words.small(40);
    r.height = 1 + words.small(40);
    // Up to three words of padding follow each row and are filled with random words too, so
    // stepping by width instead of pitch reads other data. With width 5, pitch 7 and height 3
    // there are 21 words, and row 1 starts at word 7.
    r.rowPitch = r.width + words.small(4);
    std::vector<uint32_t>& data = in.storage[decl.id];
    data.resize(size_t{r.rowPitch} * r.height);
    for (uint32_t& word : data) word = words.any();
    r.data = data.data();
  }
  return in;
}

struct NamedProgram {
  std::string name;
  std::string_view text;
};

inline std::vector<NamedProgram> passPrograms() {
  return {{"kernel 1 technique 0", kernels::kKernel1Technique0Program},
          {"kernel 1 technique 1", kernels::kKernel1Technique1Program},
          {"kernel 2 technique 0", kernels::kKernel2Technique0Program},
          {"kernel 2 technique 1", kernels::kKernel2Technique1Program}};
}

inline std::vector<NamedProgram> testPrograms() {
  std::vector<NamedProgram> programs;
  for (size_t k = 0; k < kTestPrograms.size(); ++k) programs.push_back({"test program " + std::to_string(k), kTestPrograms[k]});
  return programs;
}

// Random structured programs: data registers r0..r5, branches and breaks on
// data-dependent conditions, loops bounded by a per-element count (or, now
// and then, only by their breaks and the budget), calls down a chain of
// functions that each call only later ones.
class ProgramGenerator {
 public:
  explicit ProgramGenerator(uint32_t seed) : words_(seed) {}

  // Writes the main program as function 0, then the bodies of the functions it may call. The loop
  // count is not reset, so a second call on the same generator continues the register numbering
  // and shares the limit on loops.
  std::string generate() {
    functions_ = 1 + static_cast<int>(words_.small(4));
    std::string text =
        "il_ps_2_0\n"
        "dcl_input_position_interp(linear_noperspective) v0.xy__\n"
        "dcl_output_usage(generic) o0.xyzw\n"
        "dcl_cb cb0[4]\n"
        "dcl_resource_id(0)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"
        "dcl_literal l10, 0, 0, 0, 0\n"
        "dcl_literal l11, 1, 1, 1, 1\n"
        "dcl_literal l12, 7, 3, 1, 2\n"
        "dcl_literal l13, 0xBFFFFFFF, 0xBFFFFFFF, 0xBFFFFFFF, 0xBFFFFFFF\n";
    // l0 to l3 hold random words for src() to read. l10 to l13 are kept out of its reach and serve
    // the generated scaffolding: zero, one, small masks, and a mask that clears bit 30.
    for (int l = 0; l < 4; ++l) {
      text += literalLine(l, U4{words_.any(), words_.any(), words_.any(), words_.any()});
    }
    // Gives the data registers something that differs per element before the first random
    // statement: the position as floats, as integers, and a texel.
    text += "mov r0, v0.xyxy\nftoi r1, v0.yxyx\nsample_resource(0)_sampler(0) r2, v0.xy\n";
    block(text, 0, 0, 0);
    // Folds all six data registers into o0, so that a wrong word in one of them has a way to show
    // in the output. The fold uses integer operations, which leave no choice between NaN results.
    text += "iadd r6, r0, r1\nixor r6, r6, r2\nimul r7, r3, r4\niadd r6, r6, r7\nixor o0, r6, r5\nendmain\n";
    for (int fn = 1; fn < functions_; ++fn) {
      text += "func " + std::to_string(fn) + "\n";
      block(text, fn, 0, 0);
      text += "ret\n";
    }
    return text + "end\n";
  }

 private:
  // Statements of one block at `depth`, inside `loops` loops of function `fn`.
  void block(std::string& text, int fn, int depth, int loops) {
    // One to eight statements at the top of a function, one to four in nested blocks. Together
    // with the depth limits below this ends the recursion.
    const uint32_t count = 1 + words_.small(depth == 0 ? 8 : 4);
    for (uint32_t s = 0; s < count; ++s) {
      // A kind whose extra condition fails falls through to the later ranges. Kind 12 at depth 3
      // cannot open a loop: inside a loop it becomes a break, outside one a call if a later
      // function exists, otherwise a sample.
      const uint32_t kind = words_.small(100);
      if (kind < 10 && depth < 4) {
        condition(text);
        text += words_.small(2) ? "if_logicalnz r9.x\n" : "if_logicalz r9.x\n";
        block(text, fn, depth + 1, loops);
        if (words_.small(2)) {
          text += "else\n";
          block(text, fn, depth + 1, loops);
        }
        text += "endif\n";
      } else if (kind < 17 && depth < 3 && loopsMade_ < 70) {
        // Registers of this loop's own count, limit and test.
        const std::string counter = "r" + std::to_string(20 + 3 * loopsMade_);
        const std::string limit = "r" + std::to_string(21 + 3 * loopsMade_);
        const std::string test = "r" + std::to_string(22 + 3 * loopsMade_);
        // Numbers run across all functions, so a loop in a called function cannot overwrite the
        // counter of the loop it is called from. The limit of 70 keeps them in range: loop 69
        // takes r227 to r229.
        ++loopsMade_;
        const bool bounded = words_.small(10) != 0;
        // The limit is copied out of r1.x once, so later writes to r1 in the body do not change
        // it. The masks in l12 keep it between 0 and 7.
        text += "mov " + counter + ".x, l10.x\nand " + limit + ".x, r1.x, l12." + component() + "\n";
        text += "whileloop\n";
        if (bounded) {
          // The count goes up before the test and the loop is left once limit < counter. With
          // limit 3 the body is entered at counts 1, 2 and 3 and left at 4; with limit 0 it is not
          // entered at all.
          text += "iadd " + counter + ".x, " + counter + ".x, l11.x\n";
          text += "ilt " + test + ".x, " + limit + ".x, " + counter + ".x\nbreak_logicalnz " + test + ".x\n";
        }
        block(text, fn, depth + 1, loops + 1);
        text += "endloop\n";
      } else if (kind < 25 && loops > 0) {
        condition(text);
        text += words_.small(2) ? "break_logicalnz r9.x\n" : "break_logicalz r9.x\n";
      } else if (kind < 32 && fn + 1 < functions_) {
        // Targets run from fn + 1 to functions_ - 1, so there is no recursion. With four
        // functions, function 1 may call 2 or 3. The condition above also keeps the argument of
        // small() at 1 or more.
        text += "call " + std::to_string(fn + 1 + static_cast<int>(words_.small(functions_ - fn - 1))) + "\n";
      } else if (kind < 38) {
        text += "sample_resource(0)_sampler(0) " + dst() + ", " + src() + "\n";
      } else {
        alu(text);
      }
    }
  }

  // r9.x: a data-dependent condition, true for some elements.
  void condition(std::string& text) {
    switch (words_.small(3)) {
      case 0: text += "ilt r9.x, " + src() + ", " + src() + "\n"; break;
      case 1: text += "and r9.x, " + src() + ", l12." + component() + "\n"; break;
      default: text += "ige r9.x, " + src() + ", " + src() + "\n"; break;
    }
  }

  void alu(std::string& text) {
    // Taken from the opcode table, so an opcode added there with kind Alu is generated without a
    // change here.
    std::vector<const OpcodeInfo*> alus;
    for (const OpcodeInfo& info : kOpcodeTable) {
      if (info.kind == OpKind::Alu) alus.push_back(&info);
    }
    const OpcodeInfo& info = *alus[words_.small(alus.size())];
    if (info.op == Opcode::Add || info.op == Opcode::Mul) {
      // Operands with bit 30 clear are finite, so no result is NaN: which
      // of two NaN operands a float operation returns is left open (see
      // opcode_differential_test.cc).
      text += "and r14, " + src() + ", l13\nand r15, " + src() + ", l13\n";
      // With bit 30 clear the exponent field is at most 127, so each masked operand is below 2 in
      // magnitude, and a sum or product stays below 4.
      text += std::string(info.name) + " " + dst() + ", r14." + swizzle("xyzw") + negation() + ", r15." +
              swizzle("xyzw") + negation() + "\n";
      return;
    }
    text += std::string(info.name) + " " + dst();
    for (int s = 0; s < info.srcCount; ++s) text += ", " + src();
    text += "\n";
  }

  std::string component() { return std::string(1, "xyzw"[words_.small(4)]); }

  std::string dst() {
    // The mask is 1 to 15, so at least one component is written; mask 5 gives .x_z_. Writing just
    // r0 to r5 leaves loop counters and scratch registers alone.
    const uint32_t mask = 1 + words_.small(15);
    std::string text = "r" + std::to_string(words_.small(6)) + ".";
    for (int c = 0; c < 4; ++c) text += (mask >> c) & 1u ? "xyzw"[c] : '_';
    return text;
  }

  std::string src() {
    const uint32_t kind = words_.small(10);
    std::string text;
    std::string letters = "xyzw";
    if (kind < 7) {
      text = "r" + std::to_string(words_.small(6));
    } else if (kind == 7) {
      text = "v0";
      // v0 is declared as xy__, so its swizzle draws from those two letters.
      letters = "xy";
    } else if (kind == 8) {
      text = "l" + std::to_string(words_.small(4));
    } else {
      text = "cb0[" + std::to_string(words_.small(4)) + "]";
    }
    return text + "." + swizzle(letters) + negation();
  }

  std::string swizzle(const std::string& letters) {
    std::string text;
    for (int c = 0; c < 4; ++c) text += letters[words_.small(letters.size())];
    return text;
  }

  std::string negation() {
    // One operand in five is negated, in a nonempty set of components.
    if (words_.small(5) != 0) return "";
    std::string text = "_neg(";
    const uint32_t mask = 1 + words_.small(15);
    for (int c = 0; c < 4; ++c) text += (mask >> c) & 1u ? "xyzw"[c] : '_';
    return text + ")";
  }

  Words words_;
  // Counts the main program as well, so 1 means there is nothing to call.
  int functions_ = 1;
  int loopsMade_ = 0;
};

}  // namespace brook::il::iltest
