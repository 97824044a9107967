/*
 * Supplies the kernel text placed around a translated program so that it runs on explicit
 * positions from a buffer instead of texel centres. The opening text finds the work item's
 * elements and loads v0 from `positions`, which holds every x and then every y. The closing text
 * writes o0 as four consecutive planes of `count` words, relying on the names `count`, `k` and
 * `first` that the opening declared.
 */
#include "tests/il/positions_frame.h"

#include <string>

namespace brook::il::iltest {
namespace {

using opencl_c::KernelForm;

std::string elementPlace() {
  const std::string count = opencl_c::parameterSlot(opencl_c::DomainWidth);
  std::string text = "  if (get_global_id(0) >= " + count + " || get_global_id(1) >= " +
                     opencl_c::parameterSlot(opencl_c::DomainHeight) + ") return;\n";
  text += "  const uint k = (uint)get_global_id(0), count = " + count + ";\n";
  text += "  const uint v0x = positions[k], v0y = positions[count + k];\n";
  return text;
}

std::string lanePlace() {
  std::string text = "  const V lane = vload16(0, il_lane_numbers);\n";
  text += "  const uint count = " + opencl_c::parameterSlot(opencl_c::DomainWidth) +
          ", first = (uint)get_global_id(0) * IL_LANES;\n";
  // Rounding up to whole groups can leave lanes past `count`; m0 masks them, and the loop below
  // loads one lane at a time so they never index `positions`.
  text += "  if (first >= count) return;\n";
  text += "  const V k = (V)first + lane;\n";
  text += "  const M m0 = k < count;\n";
  text += "  V v0x = 0u, v0y = 0u;\n";
  text += "  for (uint l = 0; l < IL_LANES && first + l < count; ++l) {\n";
  text += "    v0x[l] = positions[first + l];\n";
  text += "    v0y[l] = positions[count + first + l];\n";
  text += "  }\n";
  return text;
}

class PositionsFrame final : public opencl_c::KernelFrame {
 public:
  std::string extraParameters() const override { return "__global const uint* restrict positions"; }
  std::string place(KernelForm form) const override {
    return opencl_c::runsLaneGroups(form) ? lanePlace() : elementPlace();
  }
  std::string closing(KernelForm form) const override {
    if (form == KernelForm::Element) {
      return "  out[k] = o0x;\n  out[count + k] = o0y;\n  out[2 * (ulong)count + k] = o0z;\n"
             "  out[3 * (ulong)count + k] = o0w;\n}\n";
    }
    // Storing a whole vector straight to `out` would let a partial last group spill into the next
    // component's plane, so live lanes are copied singly.
    std::string text = "  uint words[4][IL_LANES];\n";
    text += "  vstore16(o0x, 0, words[0]); vstore16(o0y, 0, words[1]);\n";
    text += "  vstore16(o0z, 0, words[2]); vstore16(o0w, 0, words[3]);\n";
    text += "  for (uint l = 0; l < IL_LANES && first + l < count; ++l) {\n";
    text += "    for (uint c = 0; c < 4; ++c) out[c * (ulong)count + first + l] = words[c][l];\n";
    text += "  }\n}\n";
    return text;
  }
  // The elements are one row; lane groups take kLanes of them each.
  std::array<size_t, 2> workItems(size_t width, size_t height, KernelForm form) const override {
    // With 16 lanes, a width of 20 gives (20 + 15) / 16 = 2 groups, the second with four live
    // lanes.
    return {opencl_c::runsLaneGroups(form) ? (width + opencl_c::kLanes - 1) / opencl_c::kLanes : width, height};
  }
};

}  // namespace

const opencl_c::KernelFrame& positionsFrame() {
  static const PositionsFrame frame;
  return frame;
}

}  // namespace brook::il::iltest
