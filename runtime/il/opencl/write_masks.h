// Which writes of a lane-group kernel must keep the words of the lanes that
// are not active for them. A lane that is not active for a write resumes
// later at the end of one of the blocks around it (the else of an if it did
// not take, an endif, the end of a loop it left); when none of those points
// can lead to a read of the written component before another write, the
// lane's old word is never read again, and the write may replace every
// lane's word. That keeps values such as a call's arguments uniform across
// lanes, so the device compiler can fold them.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/il/program.h"

namespace brook::il::opencl {

// One entry per ALU or sample_resource instruction, in the order the
// translator meets them with calls expanded in place: bit c is set when the
// write of component c must keep inactive lanes' words. At the end of the
// program o0 is read (`output` of the kernel).
std::vector<uint8_t> writesThatKeepInactiveLanes(const Program& program);

}  // namespace brook::il::opencl
