// The helper functions a kernel's code calls, written once per kernel form.
#pragma once

#include <string_view>

namespace brook::il::opencl_c {

// One element per work-item.
std::string_view elementPrelude();
// kLanes elements per work-item, in lock step.
std::string_view lanePrelude();

}  // namespace brook::il::opencl_c
