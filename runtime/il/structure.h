// The structured form of a validated program: its blocks, branches, loops
// and calls, with calls expanded in place (the validator rules out
// recursion), so that what runs in each place is one tree. The compiler's
// control flow, the OpenCL kernel writers and the liveness analysis behind
// lane-group stores all walk this one tree, and it carries what they share:
// each instruction with its place, the temps each block writes, and the
// instruction counts the budget rule charges at each control point
// (budget.h).
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/il/limits.h"
#include "runtime/il/program.h"
#include "runtime/il/result.h"

namespace brook::il {

// One bit per temp component: bit 4 * index + component.
using TempComponents = std::bitset<4 * kMaxTemps>;

enum class NodeKind : uint8_t {
  Alu,     // an ALU instruction
  Sample,  // a sample_resource instruction
  If,      // if_* .. [else ..] endif
  Loop,    // whileloop .. endloop
  Break,   // break_*: leaves the innermost loop of its function
  Call,    // call: the function's body in place, up to its ret
};

struct Block;

struct Node {
  NodeKind kind;
  uint32_t pc;  // the instruction: the ALU or sample one, if_*, whileloop, break_* or call
  // If, Loop, Break: the instructions charged to the active lanes at pc,
  // those since the last control point and this one.
  uint32_t charge = 0;
  // Alu, Sample: bit c is set when a lane inactive for the write may still
  // read the old word of component c; the liveness analysis fills it in
  // (opencl_c/lane_liveness.h).
  uint8_t keepInactiveLanes = 0;
  std::unique_ptr<Block> block;  // If, Loop, Call
};

using Nodes = std::vector<Node>;

struct Block {
  uint32_t elsePc = kNoTarget;  // If: its else, when it has one
  uint32_t endPc = 0;           // If: its endif; Loop: its endloop; Call: the function's ret
  Nodes body;                   // If: the then-branch; Loop: the body; Call: the function
  Nodes otherwise;              // If: the else-branch
  uint32_t chargeAtElse = 0;    // If: instructions charged at the else
  uint32_t chargeAtEnd = 0;     // If, Loop: at the endif or endloop
  // Temp components written in `body` and in `otherwise`, calls included.
  TempComponents bodyWrites, otherwiseWrites;
};

struct StructuredProgram {
  Nodes main;  // the main part, up to its endmain
  uint32_t endMainPc = 0;
  uint32_t chargeAtEndMain = 0;
  uint32_t expandedSize = 0;  // instructions once calls are expanded
};

// The structured form of `program`, or why it has none: its calls expand
// it beyond `maxExpanded` instructions. Building stops at that limit, so a
// program whose expansion would be exponential costs no more than it.
Result<StructuredProgram> structure(const Program& program, uint32_t maxExpanded);

}  // namespace brook::il
