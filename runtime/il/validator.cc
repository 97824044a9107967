/*
 * Checks a parsed program and fills in what can be derived from it, such as branch targets, the
 * function table, the temp count and the control depth. run() takes the instructions once in
 * order, checking the operands of each and then its place among regions and blocks, while call
 * sites are collected per region. Calls are resolved only afterwards, since a call may name a
 * function defined further down, and the call graph is searched last. The first error ends the run
 * and leaves the program partly filled in. Each instruction needs a source entry at the same
 * index.
 */
#include "runtime/il/validator.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/il/error_text.h"
#include "runtime/il/limits.h"

namespace brook::il {

namespace {

constexpr std::string_view kComponentNames[4] = {"x", "y", "z", "w"};

std::string name(Opcode op) { return quote(opcodeInfo(op).name); }

// Result components an instruction computes from each of its sources.
uint8_t componentsUsed(const Instruction& in) {
  const OpKind kind = opcodeInfo(in.op).kind;
  // A component the mask leaves out is not computed, so what its swizzle entry names need not be
  // declared.
  if (kind == OpKind::Alu) return in.dst.mask;
  if (kind == OpKind::Sample) return 0x3;  // u and v
  return 0x1;  // the condition of if_* and break_*; the others have no source
}

// Maps result components through the swizzle to components of the register: used 0x3 with a
// swizzle starting 2, 2 gives 0x4, so only z is read.
uint8_t registerComponentsRead(const SrcOperand& src, uint8_t used) {
  uint8_t read = 0;
  for (int c = 0; c < 4; ++c) {
    if (used & (1u << c)) read = static_cast<uint8_t>(read | (1u << src.swizzle[c]));
  }
  return read;
}

// The lowest component wanted but not declared, or -1 when there is none: wanted 0xF with declared
// 0x3 gives 2, which is z.
int firstMissing(uint8_t wanted, uint8_t declared) {
  for (int c = 0; c < 4; ++c) {
    if ((wanted & (1u << c)) && !(declared & (1u << c))) return c;
  }
  return -1;
}

// One main part or function: where its calls are and how deep its blocks go.
struct Region {
  struct CallSite {
    uint32_t instruction;
    uint32_t openBlocks;
  };
  // The largest number of blocks open at once in this region, not counting those of the functions
  // it calls.
  uint32_t maxBlocks = 0;
  std::vector<CallSite> calls;
};

struct OpenBlock {
  uint32_t index;      // the if_* or whileloop instruction
  size_t firstBreak;   // for loops: its break_* entries start here in `breaks`
  uint32_t elseIndex;  // for ifs: its else, or kNoTarget
};

// The state of one validation. The entry for function k of program_.functions is regions_[k + 1],
// and the region being walked is the last one.
class Validator {
 public:
  Validator(ProgramDraft& program, std::span<const InstructionSource> sources)
      : program_(program), sources_(sources) {}

  Result<> run() {
    for (uint32_t i = 0; i < program_.code.size(); ++i) {
      if (auto status = checkOperands(i); !status) return status;
      if (auto status = checkLayout(i); !status) return status;
    }
    if (auto status = resolveCalls(); !status) return status;
    // Needs resolveCalls() to have succeeded: calleeRegion() looks ids up with at(), which throws
    // for an undefined function.
    return checkCallGraph();
  }

 private:
  // `operand` counts operands as written, destination first; a negative value places the error at
  // the opcode word.
  Error fail(uint32_t i, int operand, std::string description) const {
    const InstructionSource& s = sources_[i];
    const Token& at = operand < 0 ? s.word : s.operands[static_cast<size_t>(operand)];
    return errorAt(s.line, at.column, at.text, std::move(description));
  }

  Result<> checkOperands(uint32_t i) {
    const Instruction& in = program_.code[i];
    const OpcodeInfo& info = opcodeInfo(in.op);
    if (info.dstCount == 1) {
      if (auto status = checkDst(i, in.dst); !status) return status;
    }
    const uint8_t used = componentsUsed(in);
    for (int s = 0; s < info.srcCount; ++s) {
      // Sources follow the destination in the text: with one destination, source 0 is operand 1.
      const int operand = info.dstCount + s;
      if (auto status = checkSrc(i, operand, in.src[static_cast<size_t>(s)], used); !status) return status;
    }
    if (in.op == Opcode::SampleResource) {
      const bool declared = std::any_of(program_.resources.begin(), program_.resources.end(),
                                        [&](const ResourceDecl& r) { return r.id == in.id; });
      if (!declared) return fail(i, -1, "resource " + std::to_string(in.id) + " is not declared");
    }
    return {};
  }

  Result<> checkDst(uint32_t i, const DstOperand& dst) {
    const std::string text(sources_[i].operands[0].text);
    switch (dst.file) {
      case RegFile::Temp:
        // Temps need no declaration; the highest index seen, in a destination or a source, sets
        // the count. Using only temp 5 gives 6.
        program_.tempCount = std::max<uint32_t>(program_.tempCount, dst.index + 1u);
        return {};
      case RegFile::Output: {
        // Tested apart so that a program with no output declaration is told so, rather than that
        // one component is missing.
        if (program_.outputMask == 0) return fail(i, 0, "o0 is not declared (dcl_output_usage)");
        const int missing = firstMissing(dst.mask, program_.outputMask);
        if (missing >= 0) {
          return fail(i, 0, "component o0." + std::string(kComponentNames[missing]) + " is not declared");
        }
        return {};
      }
      case RegFile::Literal:
      case RegFile::Input:
      case RegFile::Constant: return fail(i, 0, "cannot write to " + quote(text));
    }
    return {};
  }

  // `used` matters only for the input register, which is checked by component; literals and
  // constants are checked as whole registers.
  Result<> checkSrc(uint32_t i, int operand, const SrcOperand& src, uint8_t used) {
    const std::string text(sources_[i].operands[static_cast<size_t>(operand)].text);
    switch (src.file) {
      case RegFile::Temp:
        program_.tempCount = std::max<uint32_t>(program_.tempCount, src.index + 1u);
        return {};
      case RegFile::Literal:
        if (!program_.literalDeclared[src.index]) {
          return fail(i, operand, "literal 'l" + std::to_string(src.index) + "' is not declared");
        }
        return {};
      case RegFile::Input: {
        if (program_.inputMask == 0) return fail(i, operand, "v0 is not declared (dcl_input_position_interp)");
        const int missing = firstMissing(registerComponentsRead(src, used), program_.inputMask);
        if (missing >= 0) {
          return fail(i, operand, "component v0." + std::string(kComponentNames[missing]) + " is not declared");
        }
        // Set only by an actual read, so an input that is declared but not read leaves it false.
        program_.usesInput = true;
        return {};
      }
      case RegFile::Output: return fail(i, operand, "cannot read from output " + quote(text));
      case RegFile::Constant:
        if (program_.constantCount == 0) return fail(i, operand, "cb0 is not declared (dcl_cb)");
        // The count is one past the last valid index: with 4 declared, index 3 is accepted and 4
        // is not.
        if (src.index >= program_.constantCount) {
          return fail(i, operand,
                      quote(text) + " is beyond the declared cb0 size " + std::to_string(program_.constantCount));
        }
        return {};
    }
    return {};
  }

  // Moves from Main to BetweenFunctions at endmain, then to Function at each func and back at its
  // ret. Main is not entered again.
  enum class Section { Main, BetweenFunctions, Function };

  // Called at endmain and ret, so blocks_ is empty when the next region starts and a closer cannot
  // match a block of an earlier region. The message names the innermost open block.
  Result<> closedBlocksBefore(uint32_t i) const {
    if (blocks_.empty()) return {};
    const Instruction& open = program_.code[blocks_.back().index];
    return fail(i, -1,
                name(program_.code[i].op) + " before the " + name(open.op) + " on line " +
                    std::to_string(sources_[blocks_.back().index].line) + " is closed");
  }

  // Handles the instructions that start or end a region, and passes the others to checkBlocks()
  // once it is clear that a region is open.
  Result<> checkLayout(uint32_t i) {
    Instruction& in = program_.code[i];
    switch (opcodeInfo(in.op).kind) {
      case OpKind::EndMain:
        if (section_ != Section::Main) return fail(i, -1, "'endmain' after the main part has ended");
        if (auto status = closedBlocksBefore(i); !status) return status;
        section_ = Section::BetweenFunctions;
        return {};
      case OpKind::Func: return openFunction(i);
      case OpKind::Ret:
        if (section_ != Section::Function) return fail(i, -1, "'ret' outside a function");
        if (auto status = closedBlocksBefore(i); !status) return status;
        section_ = Section::BetweenFunctions;
        return {};
      case OpKind::End:
        if (section_ == Section::Main) return fail(i, -1, "missing 'endmain' before 'end'");
        if (section_ == Section::Function) {
          return fail(i, -1, "missing 'ret' of function " + std::to_string(program_.functions.back().id) +
                                 " before 'end'");
        }
        return {};
      // The rest belongs inside the main part or a function.
      case OpKind::Alu:
      case OpKind::Sample:
      case OpKind::If:
      case OpKind::Else:
      case OpKind::EndIf:
      case OpKind::Loop:
      case OpKind::Break:
      case OpKind::EndLoop:
      case OpKind::Call: break;
    }
    if (section_ == Section::BetweenFunctions) {
      return fail(i, -1, name(in.op) + " outside the main part and outside any function");
    }
    return checkBlocks(i);
  }

  Result<> openFunction(uint32_t i) {
    const uint32_t id = program_.code[i].id;
    if (section_ == Section::Main) return fail(i, -1, "'func' before 'endmain'");
    if (section_ == Section::Function) {
      return fail(i, -1, "'func' inside function " + std::to_string(program_.functions.back().id) +
                             " (missing 'ret')");
    }
    // The index is taken before the push_back below, so it is the place the new entry will have.
    // For a duplicate id, emplace() keeps the old entry and `it` leads to the first definition.
    const auto [it, inserted] = functionById_.emplace(id, static_cast<uint32_t>(program_.functions.size()));
    if (!inserted) {
      const uint32_t first = program_.functions[it->second].funcIndex;
      return fail(i, 0, "function " + std::to_string(id) + " is defined twice (first on line " +
                            std::to_string(sources_[first].line) + ")");
    }
    program_.functions.push_back(FunctionEntry{id, i});
    // Must go together with the functions entry, or calleeRegion() would pick the wrong region.
    regions_.emplace_back();
    section_ = Section::Function;
    return {};
  }

  Result<> checkBlocks(uint32_t i) {
    Instruction& in = program_.code[i];
    Region& region = regions_.back();
    switch (opcodeInfo(in.op).kind) {
      case OpKind::If:
      case OpKind::Loop:
        // Limits the blocks within one region; nesting that builds up through calls is limited in
        // checkCallGraph().
        if (blocks_.size() == kMaxBlockDepth) {
          return fail(i, -1, "blocks nested deeper than " + std::to_string(kMaxBlockDepth) + " levels");
        }
        blocks_.push_back(OpenBlock{i, breaks_.size(), kNoTarget});
        region.maxBlocks = std::max(region.maxBlocks, static_cast<uint32_t>(blocks_.size()));
        return {};
      case OpKind::Else: {
        if (blocks_.empty() || !isIf(blocks_.back())) return fail(i, -1, "'else' without an open 'if'");
        OpenBlock& block = blocks_.back();
        if (block.elseIndex != kNoTarget) {
          return fail(i, -1, "second 'else' for the 'if' on line " + std::to_string(sources_[block.index].line));
        }
        block.elseIndex = i;
        // A false condition leads to the else. The else's own target is filled in at the endif.
        program_.code[block.index].target = i;
        return {};
      }
      case OpKind::EndIf: {
        if (auto status = expectOpen(i, true); !status) return status;
        const OpenBlock block = blocks_.back();
        blocks_.pop_back();
        // With if_* at 3, else at 6 and endif at 9, the if_* already targets 6 and the else now
        // gets 9. Without the else, the if_* gets 9.
        program_.code[block.elseIndex != kNoTarget ? block.elseIndex : block.index].target = i;
        return {};
      }
      case OpKind::EndLoop: {
        if (auto status = expectOpen(i, false); !status) return status;
        const OpenBlock block = blocks_.back();
        blocks_.pop_back();
        program_.code[block.index].target = i;
        // The loop and its endloop point at each other.
        in.target = block.index;
        // Inner loops have already removed their breaks, so what remains from firstBreak on
        // belongs to this loop. With an outer break at 4 and an inner one at 7, the inner endloop
        // patches only 7 and cuts the list back to the entry for 4.
        for (size_t b = block.firstBreak; b < breaks_.size(); ++b) program_.code[breaks_[b]].target = i;
        breaks_.resize(block.firstBreak);
        return {};
      }
      case OpKind::Break: {
        // Looks at all open blocks, not just the innermost, because a break_* may sit in an if
        // inside the loop. A loop around a call does not count for the function called.
        const bool inLoop = std::any_of(blocks_.begin(), blocks_.end(), [&](const OpenBlock& b) { return !isIf(b); });
        if (!inLoop) return fail(i, -1, name(in.op) + " outside a 'whileloop'");
        breaks_.push_back(i);
        return {};
      }
      case OpKind::Call:
        // The call's target stays unset until resolveCalls(); the number of open blocks is kept
        // for the depth sum in checkCallGraph().
        region.calls.push_back(Region::CallSite{i, static_cast<uint32_t>(blocks_.size())});
        return {};
      // Nothing to match: checkLayout() has placed the ends of regions.
      case OpKind::Alu:
      case OpKind::Sample:
      case OpKind::Func:
      case OpKind::Ret:
      case OpKind::EndMain:
      case OpKind::End: return {};
    }
    return {};
  }

  // Only if_* and whileloop instructions are pushed on blocks_, so one test tells them apart.
  bool isIf(const OpenBlock& block) const { return program_.code[block.index].op != Opcode::WhileLoop; }

  // An endif (wantIf) or endloop must close the innermost open block of its kind.
  Result<> expectOpen(uint32_t i, bool wantIf) const {
    const std::string closer = name(program_.code[i].op);
    if (blocks_.empty()) return fail(i, -1, closer + " without an open " + (wantIf ? "'if'" : "'whileloop'"));
    const OpenBlock& block = blocks_.back();
    if (isIf(block) != wantIf) {
      return fail(i, -1, closer + " cannot close the " + name(program_.code[block.index].op) + " on line " +
                             std::to_string(sources_[block.index].line));
    }
    return {};
  }

  Result<> resolveCalls() {
    for (const Region& region : regions_) {
      for (const Region::CallSite& site : region.calls) {
        Instruction& call = program_.code[site.instruction];
        const auto it = functionById_.find(call.id);
        if (it == functionById_.end()) {
          return fail(site.instruction, 0, "call to undefined function " + std::to_string(call.id));
        }
        // This is the func instruction itself, not the first one of the body.
        call.target = program_.functions[it->second].funcIndex;
      }
    }
    return {};
  }

  // Region index of the function a call enters: region 0 is the main part.
  size_t calleeRegion(const Region::CallSite& site) const {
    return functionById_.at(program_.code[site.instruction].id) + 1;
  }

  // Depth-first over the call graph (iteratively, so a long chain of
  // functions cannot exhaust the native stack): a call to a function still on
  // the path is recursion; on the way back each region's control-stack need
  // is its own block depth or, through a call, the blocks open at the call
  // plus the call frame plus the callee's need.
  Result<> checkCallGraph() {
    enum : uint8_t { kUnvisited, kOnPath, kDone };
    std::vector<uint8_t> state(regions_.size(), kUnvisited);
    std::vector<uint32_t> need(regions_.size(), 0);
    struct Step {
      size_t region;
      size_t nextCall;
    };
    std::vector<Step> path;
    // Each region serves as a root unless already visited, so functions the main part does not
    // reach are checked for recursion and depth as well.
    for (size_t root = 0; root < regions_.size(); ++root) {
      if (state[root] != kUnvisited) continue;
      state[root] = kOnPath;
      path.push_back(Step{root, 0});
      while (!path.empty()) {
        Step& step = path.back();
        const Region& region = regions_[step.region];
        if (step.nextCall < region.calls.size()) {
          // nextCall is advanced before the push_back below, which may move the steps and leave
          // `step` dangling. The `continue` then fetches the top of the path afresh.
          const Region::CallSite& site = region.calls[step.nextCall++];
          const size_t callee = calleeRegion(site);
          if (state[callee] == kOnPath) {
            return fail(site.instruction, -1,
                        "recursive call to function " + std::to_string(program_.code[site.instruction].id) +
                            " (calls must not form a cycle)");
          }
          // A callee that is kDone has its final need and is not walked again, however many calls
          // lead to it.
          if (state[callee] == kUnvisited) {
            state[callee] = kOnPath;
            path.push_back(Step{callee, 0});
          }
          continue;
        }
        // Reached once all calls of the region have been followed, so the need of each callee is
        // final.
        uint32_t depth = region.maxBlocks;
        for (const Region::CallSite& site : region.calls) {
          // A call inside 2 open blocks to a function that needs 3 takes 2 + 1 + 3 = 6; a region
          // whose own blocks go 4 deep then needs 6.
          const uint32_t through = site.openBlocks + 1 + need[calleeRegion(site)];
          if (through > kMaxControlDepth) {
            return fail(site.instruction, -1,
                        "calls nest blocks deeper than " + std::to_string(kMaxControlDepth) + " levels");
          }
          depth = std::max(depth, through);
        }
        need[step.region] = depth;
        state[step.region] = kDone;
        path.pop_back();
      }
    }
    // Only what the main part reaches counts here; a deeper function that it does not reach has no
    // effect.
    program_.controlDepth = need[0];
    return {};
  }

  ProgramDraft& program_;
  std::span<const InstructionSource> sources_;
  Section section_ = Section::Main;
  // The open blocks of the current region, innermost last.
  std::vector<OpenBlock> blocks_;
  // The break_* instructions whose loop is still open, in program order; each loop owns the tail
  // from its firstBreak.
  std::vector<uint32_t> breaks_;
  std::vector<Region> regions_ = std::vector<Region>(1);  // region 0: the main part
  std::unordered_map<uint32_t, uint32_t> functionById_;   // id -> index in program_.functions
};

}  // namespace

Result<> validate(ProgramDraft& program, std::span<const InstructionSource> sources) {
  // The results are cleared first because the pass adds to them: function indexes must start at 0
  // to agree with regions_, and tempCount only grows.
  program.functions.clear();
  program.tempCount = 0;
  program.controlDepth = 0;
  program.usesInput = false;
  return Validator(program, sources).run();
}

}  // namespace brook::il
