/*
 * Writes the OpenCL C text that surrounds a translated program. kernelOpening joins the signature,
 * the frame's place text and the declarations that the program's code relies on; the frame's
 * closing text stores o0x and ends the function. The closing text uses names declared by the place
 * text (x, y, columns, firstRow), so both must come from the same frame and form. Domain, shapes
 * and budget are read from P when the kernel runs, so the text itself does not depend on them.
 */
#include "runtime/il/opencl_c/kernel_frame.h"

namespace brook::il::opencl_c {
namespace {

std::string slot(uint32_t index) { return parameterSlot(index); }

std::string signature(const Program& program, const KernelFrame& frame) {
  std::string text = "__kernel void ";
  text += kKernelName;
  text += "(__global uint* restrict out, __global const uint* restrict P, volatile __global uint* status";
  // Resources are numbered by their position in program.resources, not by id; the sample
  // statements and the w, h, p declarations count the same way.
  for (size_t k = 0; k < program.resources.size(); ++k) {
    text += ",\n    __global const uint* restrict res" + std::to_string(k);
  }
  const std::string extra = frame.extraParameters();
  if (!extra.empty()) text += ",\n    " + extra;
  return text + ") {\n";
}

// Which element the work-item runs, and its v0.
std::string elementPlace() {
  // Work-items beyond the domain return before they touch out, so a global size larger than the
  // domain does no harm.
  std::string text = "  if (get_global_id(0) >= " + slot(DomainWidth) + " || get_global_id(1) >= " +
                     slot(DomainHeight) + ") return;\n";
  text += "  const uint x = " + slot(DomainX) + " + (uint)get_global_id(0);\n";
  text += "  const uint y = " + slot(DomainY) + " + (uint)get_global_id(1);\n";
  text += "  const uint columns = " + slot(OutputColumns) + ";\n";
  text += "  uint bx = x, by = y;\n";
  text += "  if (" + slot(Folded) + " != 0u) {\n";
  // The product is taken in 64 bits, since y * columns can pass 32. With x = 3, y = 2, columns =
  // 10 and a row length of 8, e is 23, so bx = 7 and by = 2.
  text += "    const ulong e = (ulong)y * columns + x;\n";
  text += "    const uint rowLength = " + slot(BufferRowLength) + ";\n";
  text += "    bx = (uint)(e % rowLength);\n";
  text += "    by = (uint)(e / rowLength);\n";
  text += "  }\n";
  // Adding 0.5f gives the element's centre, so bx = 7 becomes 7.5f. It is kept as its bit pattern
  // because registers are uints.
  text += "  const uint v0x = as_uint(convert_float_rte(bx) + 0.5f), v0y = as_uint(convert_float_rte(by) + 0.5f);\n";
  return text;
}

// Which lanes of the group hold elements (m0), and their v0.
std::string lanePlace() {
  std::string text = "  const V lane = vload16(0, il_lane_numbers);\n";
  // Only a group whose first row is already past the domain returns. One that is partly inside
  // goes on, with m0 marking its rows.
  text += "  if (get_global_id(0) >= " + slot(DomainWidth) + " || get_global_id(1) * IL_LANES >= " +
          slot(DomainHeight) + ") return;\n";
  text += "  const uint x = " + slot(DomainX) + " + (uint)get_global_id(0);\n";
  text += "  const uint firstRow = (uint)get_global_id(1) * IL_LANES;\n";
  text += "  const V y = (V)(" + slot(DomainY) + " + firstRow) + lane;\n";
  // Rows are compared relative to the domain, without DomainY. At height 20 the second group of
  // sixteen starts at row 16 and m0 holds its first four lanes. A vector comparison sets all bits
  // of a true lane, which the masks' & and ~ need.
  text += "  const M m0 = (V)firstRow + lane < " + slot(DomainHeight) + ";\n";
  text += "  const uint columns = " + slot(OutputColumns) + ";\n";
  text += "  V bx = x, by = y;\n";
  text += "  if (" + slot(Folded) + " != 0u) {\n";
  text += "    const uint rowLength = " + slot(BufferRowLength) + ";\n";
  text += "    uint bxs[IL_LANES], bys[IL_LANES];\n";
  // Every lane gets a position, also those outside m0; their results are never stored.
  text += "    for (uint l = 0; l < IL_LANES; ++l) {\n";
  text += "      const ulong e = (ulong)(" + slot(DomainY) + " + firstRow + l) * columns + x;\n";
  text += "      bxs[l] = (uint)(e % rowLength);\n";
  text += "      bys[l] = (uint)(e / rowLength);\n";
  text += "    }\n";
  text += "    bx = vload16(0, bxs);\n";
  text += "    by = vload16(0, bys);\n";
  text += "  }\n";
  text += "  const V v0x = as_uint16(convert_float16_rte(bx) + 0.5f), v0y = as_uint16(convert_float16_rte(by) + 0.5f);\n";
  return text;
}

// Elements of the run's domain: work-item (i, j) runs element (i, j), or
// the kLanes elements of column i from row kLanes j.
class DomainFrame final : public KernelFrame {
 public:
  std::string extraParameters() const override { return {}; }
  std::string place(KernelForm form) const override { return runsLaneGroups(form) ? lanePlace() : elementPlace(); }
  std::string closing(KernelForm form) const override {
    // y already includes DomainY, so out is indexed by the absolute position and not by the
    // position in the domain.
    if (form == KernelForm::Element) return "  out[(ulong)y * columns + x] = o0x;\n}\n";
    // Lane by lane from private copies: a vector indexed by a variable would
    // be spilled again at every lane.
    std::string text = "  uint words[IL_LANES];\n";
    text += "  vstore16(o0x, 0, words);\n";
    // Cuts off the lanes outside m0: at height 20 and firstRow 16, rows is 4. The subtraction
    // cannot wrap, because the place text returned for groups that start at or past the height.
    text += "  const uint rows = min((uint)IL_LANES, " + slot(DomainHeight) + " - firstRow);\n";
    text += "  for (uint l = 0; l < rows; ++l) out[(ulong)(" + slot(DomainY) + " + firstRow + l) * columns + x] = words[l];\n";
    text += "}\n";
    return text;
  }
  std::array<size_t, 2> workItems(size_t width, size_t height, KernelForm form) const override {
    // Rounds up so the last rows get a group of their own: kLanes + 1 rows make two groups.
    return {width, runsLaneGroups(form) ? (height + kLanes - 1) / kLanes : height};
  }
};

}  // namespace

std::string kernelOpening(const Program& program, KernelForm form, const KernelFrame& frame) {
  const bool lanes = runsLaneGroups(form);
  const char* word = lanes ? "V" : "uint";
  std::string text = signature(program, frame);
  text += frame.place(form);
  // The high word is widened before the shift, as a 32-bit shift by 32 would not move it. Low 5
  // and high 1 give 4294967301.
  text += "  const ulong budget = (ulong)" + slot(BudgetLow) + " | ((ulong)" + slot(BudgetHigh) + " << 32);\n";
  for (size_t k = 0; k < program.resources.size(); ++k) {
    const std::string s = std::to_string(k);
    // Shape words follow the fixed parameter slots, kShapeWords for each resource.
    const uint32_t base = kParameterSlots + kShapeWords * static_cast<uint32_t>(k);
    text += "  const uint w" + s + " = " + slot(base) + ", h" + s + " = " + slot(base + 1) + ", p" + s + " = " +
            slot(base + 2) + ";\n";
  }
  for (uint32_t r = 0; r < program.tempCount; ++r) {
    const std::string s = std::to_string(r);
    // Starting at zero gives a defined value to a component that the program reads before writing,
    // or writes only under a condition.
    text += std::string("  ") + word + " r" + s + "x = 0u, r" + s + "y = 0u, r" + s + "z = 0u, r" + s + "w = 0u;\n";
  }
  text += std::string("  ") + word + " o0x = 0u, o0y = 0u, o0z = 0u, o0w = 0u;\n";
  if (form == KernelForm::LaneGroupCountingLanes) {
    text += "  V n = 0u;\n";
    text += "  ulong16 spent = 0;\n";
    // The cap keeps the 32-bit lane counts far from wrapping: even with a budget of 5000000000 the
    // limit is 2147483647, which leaves about as much room again for counts added between two
    // checks.
    text += "  uint limit = (uint)min(budget, (ulong)0x7FFFFFFFu);\n";
  } else {
    text += "  ulong n = 0;\n";
  }
  return text;
}

std::string parameterSlot(uint32_t index) { return "P[" + std::to_string(index) + "]"; }

const KernelFrame& domainFrame() {
  // Built on the first call and kept until the process ends, so the reference stays valid; the
  // frame has no fields, so all callers can share it.
  static const DomainFrame frame;
  return frame;
}

}  // namespace brook::il::opencl_c
