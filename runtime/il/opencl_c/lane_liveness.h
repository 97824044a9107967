// Liveness of register components in a lane-group kernel, and the fact the
// kernel writers take from it: which writes must keep the words of the
// lanes not active for them. A lane that is not active for a write resumes
// later at the end of one of the blocks around it (the else of an if it did
// not take, an endif, the end of a loop it left); when none of those points
// can lead to a read of the written component before another write, the
// lane's old word is never read again, and the write may replace every
// lane's word. That keeps values such as a call's arguments uniform across
// lanes, so the device compiler can fold them.
#pragma once

#include "runtime/il/program.h"
#include "runtime/il/structure.h"

namespace brook::il::opencl_c {

// Sets Node::keepInactiveLanes of every ALU and sample node of
// `structured`, the structured form of `program`: bit c when the write of
// component c must keep inactive lanes' words. At the end of the program o0
// is read (the kernel's output).
void markWritesThatKeepInactiveLanes(const Program& program, StructuredProgram& structured);

}  // namespace brook::il::opencl_c
