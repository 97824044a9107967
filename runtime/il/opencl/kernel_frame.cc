/*
 * Generates the OpenCL C text that surrounds a kernel's translated body. kernelOpening writes the
 * signature, the test that drops work-items outside the domain, the input position v0, the
 * instruction budget, the resource shapes and the zeroed registers; kernelClosing stores o0 and
 * ends the function. The closing text uses variables that the opening declares, such as x,
 * columns, count and firstRow, so both calls need the same form and inputs. An Element kernel runs
 * one element per work-item, while the lane forms run IL_LANES of them in vectors.
 */
#include "runtime/il/opencl/kernel_frame.h"

namespace brook::il::opencl {
namespace {

std::string slot(uint32_t index) { return "P[" + std::to_string(index) + "]"; }

// Parameters are declared in the order out, P, status, one buffer per resource, then positions if
// used; the host has to set its arguments by the same order.
std::string signature(const Program& program, KernelInputs inputs) {
  std::string text = "__kernel void ";
  text += kKernelName;
  text += "(__global uint* restrict out, __global const uint* restrict P, volatile __global uint* status";
  for (size_t k = 0; k < program.resources.size(); ++k) {
    text += ",\n    __global const uint* restrict res" + std::to_string(k);
  }
  if (inputs == KernelInputs::Positions) text += ",\n    __global const uint* restrict positions";
  return text + ") {\n";
}

// Which element the work-item runs, and its v0.
std::string elementPlace(KernelInputs inputs) {
  // Work-items outside the domain return before touching a buffer, so the global size may be
  // larger than the domain.
  std::string text = "  if (get_global_id(0) >= " + slot(DomainWidth) + " || get_global_id(1) >= " +
                     slot(DomainHeight) + ") return;\n";
  if (inputs == KernelInputs::Positions) {
    text += "  const uint k = (uint)get_global_id(0), count = " + slot(DomainWidth) + ";\n";
    // All x values come first, then all y values: with count 5, element 2 reads positions[2] and
    // positions[7].
    text += "  const uint v0x = positions[k], v0y = positions[count + k];\n";
    return text;
  }
  text += "  const uint x = " + slot(DomainX) + " + (uint)get_global_id(0);\n";
  text += "  const uint y = " + slot(DomainY) + " + (uint)get_global_id(1);\n";
  text += "  const uint columns = " + slot(OutputColumns) + ";\n";
  text += "  uint bx = x, by = y;\n";
  text += "  if (" + slot(Folded) + " != 0u) {\n";
  // A folded domain numbers its elements row by row and splits that number by another row length.
  // With columns 4 and rowLength 10, x 1 and y 3 give e = 13, so bx = 3 and by = 1. The product is
  // taken in 64 bits because it can exceed 32.
  text += "    const ulong e = (ulong)y * columns + x;\n";
  text += "    const uint rowLength = " + slot(BufferRowLength) + ";\n";
  text += "    bx = (uint)(e % rowLength);\n";
  text += "    by = (uint)(e / rowLength);\n";
  text += "  }\n";
  // v0 holds the float bits of the element's centre, so column 3 reads as 3.5.
  text += "  const uint v0x = as_uint(convert_float_rte(bx) + 0.5f), v0y = as_uint(convert_float_rte(by) + 0.5f);\n";
  return text;
}

// Which lanes of the group hold elements (m0), and their v0.
std::string lanePlace(KernelInputs inputs) {
  std::string text = "  const V lane = vload16(0, il_lane_numbers);\n";
  if (inputs == KernelInputs::Positions) {
    // One work-item covers IL_LANES consecutive elements, starting at first.
    text += "  const uint count = " + slot(DomainWidth) + ", first = (uint)get_global_id(0) * IL_LANES;\n";
    text += "  if (first >= count) return;\n";
    text += "  const V k = (V)first + lane;\n";
    text += "  const M m0 = k < count;\n";
    text += "  V v0x = 0u, v0y = 0u;\n";
    // Stops at count, so the last group reads nothing past the positions; its remaining lanes keep
    // v0 at 0 and are off in m0.
    text += "  for (uint l = 0; l < IL_LANES && first + l < count; ++l) {\n";
    text += "    v0x[l] = positions[first + l];\n";
    text += "    v0y[l] = positions[count + first + l];\n";
    text += "  }\n";
    return text;
  }
  // A group is IL_LANES rows of one column, so the second global id counts groups of rows and is
  // scaled before the comparison.
  text += "  if (get_global_id(0) >= " + slot(DomainWidth) + " || get_global_id(1) * IL_LANES >= " +
          slot(DomainHeight) + ") return;\n";
  text += "  const uint x = " + slot(DomainX) + " + (uint)get_global_id(0);\n";
  text += "  const uint firstRow = (uint)get_global_id(1) * IL_LANES;\n";
  text += "  const V y = (V)(" + slot(DomainY) + " + firstRow) + lane;\n";
  // Compares rows relative to the domain, without DomainY. At height 20, the group with firstRow
  // 16 has its first four lanes on and the rest off.
  text += "  const M m0 = (V)firstRow + lane < " + slot(DomainHeight) + ";\n";
  text += "  const uint columns = " + slot(OutputColumns) + ";\n";
  text += "  V bx = x, by = y;\n";
  text += "  if (" + slot(Folded) + " != 0u) {\n";
  text += "    const uint rowLength = " + slot(BufferRowLength) + ";\n";
  text += "    uint bxs[IL_LANES], bys[IL_LANES];\n";
  text += "    for (uint l = 0; l < IL_LANES; ++l) {\n";
  // The fold is worked out lane by lane in 64 bits, then loaded back into vectors; lanes past the
  // domain get a position too, but m0 leaves them off.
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

}  // namespace

std::string kernelOpening(const Program& program, KernelForm form, KernelInputs inputs) {
  const bool lanes = runsLaneGroups(form);
  const char* word = lanes ? "V" : "uint";
  std::string text = signature(program, inputs);
  text += lanes ? lanePlace(inputs) : elementPlace(inputs);
  // P holds 32-bit words, so the 64-bit budget arrives as two slots. The cast of the high word
  // must precede the shift, since a uint cannot be shifted by 32.
  text += "  const ulong budget = (ulong)" + slot(BudgetLow) + " | ((ulong)" + slot(BudgetHigh) + " << 32);\n";
  for (size_t k = 0; k < program.resources.size(); ++k) {
    const std::string s = std::to_string(k);
    // Shapes follow the fixed slots of P, kShapeWords for each resource; this offset has to match
    // the layout in which the host fills P.
    const uint32_t base = kParameterSlots + kShapeWords * static_cast<uint32_t>(k);
    text += "  const uint w" + s + " = " + slot(base) + ", h" + s + " = " + slot(base + 1) + ", p" + s + " = " +
            slot(base + 2) + ";\n";
  }
  // Temps start at zero in every element, as they do in the JIT's registers; in the lane forms the
  // scalar 0u widens to all lanes.
  for (uint32_t r = 0; r < program.tempCount; ++r) {
    const std::string s = std::to_string(r);
    text += std::string("  ") + word + " r" + s + "x = 0u, r" + s + "y = 0u, r" + s + "z = 0u, r" + s + "w = 0u;\n";
  }
  text += std::string("  ") + word + " o0x = 0u, o0y = 0u, o0z = 0u, o0w = 0u;\n";
  // This form keeps a 32-bit count for each lane, next to 64-bit totals in spent. limit is the
  // budget capped to 31 bits: a budget of 5 stays 5, and 2^40 becomes 0x7FFFFFFF. The other forms
  // use a single 64-bit counter.
  if (form == KernelForm::LaneGroupCountingLanes) {
    text += "  V n = 0u;\n";
    text += "  ulong16 spent = 0;\n";
    text += "  uint limit = (uint)min(budget, (ulong)0x7FFFFFFFu);\n";
  } else {
    text += "  ulong n = 0;\n";
  }
  return text;
}

std::string kernelClosing(KernelForm form, KernelInputs inputs) {
  const bool positions = inputs == KernelInputs::Positions;
  // With positions, all four components are written as consecutive planes of count words: with
  // count 5, element 2 goes to out[2], out[7], out[12] and out[17]. Otherwise o0x alone is stored,
  // at the element's place in the full output rows.
  if (form == KernelForm::Element) {
    return positions ? "  out[k] = o0x;\n  out[count + k] = o0y;\n  out[2 * (ulong)count + k] = o0z;\n"
                       "  out[3 * (ulong)count + k] = o0w;\n}\n"
                     : "  out[(ulong)y * columns + x] = o0x;\n}\n";
  }
  // Lane by lane from private copies: a vector indexed by a variable would
  // be spilled again at every lane.
  if (positions) {
    std::string text = "  uint words[4][IL_LANES];\n";
    text += "  vstore16(o0x, 0, words[0]); vstore16(o0y, 0, words[1]);\n";
    text += "  vstore16(o0z, 0, words[2]); vstore16(o0w, 0, words[3]);\n";
    // The bound matches the one used to read positions, so lanes past count write nothing; without
    // it they would spill into the next component's plane.
    text += "  for (uint l = 0; l < IL_LANES && first + l < count; ++l) {\n";
    text += "    for (uint c = 0; c < 4; ++c) out[c * (ulong)count + first + l] = words[c][l];\n";
    text += "  }\n}\n";
    return text;
  }
  std::string text = "  uint words[IL_LANES];\n";
  text += "  vstore16(o0x, 0, words);\n";
  // The opening has already returned for firstRow at or past DomainHeight, so the subtraction
  // cannot wrap. At height 20 and firstRow 16, four rows are written.
  text += "  const uint rows = min((uint)IL_LANES, " + slot(DomainHeight) + " - firstRow);\n";
  // Neighbouring lanes are one row apart, so their words land columns apart in out.
  text += "  for (uint l = 0; l < rows; ++l) out[(ulong)(" + slot(DomainY) + " + firstRow + l) * columns + x] = words[l];\n";
  text += "}\n";
  return text;
}

}  // namespace brook::il::opencl
