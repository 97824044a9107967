/*
 * Turns a pass's declarations into the constants and resources of one run, checking each against
 * the run's arguments. A declaration's argument number indexes both the plan's arguments and the
 * layouts, so it is range-checked before either is read. The first mismatch ends the binding with
 * an error, and the partly filled result is dropped.
 */
#include "runtime/cal/pass_bindings.h"

#include <algorithm>

#include "runtime/const_impl.h"
#include "runtime/stream_impl.h"

namespace brook {
namespace {

il::Error declarationError(const Pass& pass, const char* what, uint32_t argument) {
  return il::errorOf("pass \"" + pass.name() + "\" declares " + what + " for argument " +
         std::to_string(argument) + ", which the run does not have");
}

il::Resource resourceOf(const StreamImpl& stream, const BufferLayout& layout, PassBindings& out) {
  if (!layout.folded) return {stream.data(), layout.rowLength, layout.bufferRows, layout.rowLength};
  // Zero-filled to the full buffer size, so the elements past the stream's end read as 0: 10
  // elements in rows of 4 with 3 buffer rows give 12 words, the last two zero. Growing the outer
  // vector moves the inner ones without moving their heap blocks, so pointers handed out earlier
  // stay good.
  std::vector<uint32_t>& copy =
      out.foldedCopies.emplace_back(size_t{layout.rowLength} * layout.bufferRows, 0u);
  std::copy(stream.data(), stream.data() + stream.elementCount(), copy.begin());
  return {copy.data(), layout.rowLength, layout.bufferRows, layout.rowLength};
}

}  // namespace

il::Result<PassBindings> bindPass(const Pass& pass, const RunPlan& plan, const std::vector<BufferLayout>& layouts) {
  const auto& args = plan.arguments;
  PassBindings out;

  // Each accepted declaration appends exactly one four-word row, so a constant's position in the
  // declarations is its index in cb0.
  for (const ConstDecl& decl : pass.constants()) {
    if (decl.argument >= args.size()) return declarationError(pass, "a constant", decl.argument);
    const RunArgument& a = args[decl.argument];
    const bool isStream = a.kind != RunArgument::Kind::Constant;
    switch (decl.usage) {
      case CONST_USAGE_VALUE:
        if (isStream) return declarationError(pass, "a value constant", decl.argument);
        // The cast keeps the bits of a negative value: -1 is bound as 0xFFFFFFFF.
        out.cb0.push_back({static_cast<uint32_t>(a.constant->value()), 0, 0, 0});
        break;
      case CONST_USAGE_EXTENTS:
        if (!isStream) return declarationError(pass, "stream extents", decl.argument);
        out.cb0.push_back({layouts[decl.argument].columns, layouts[decl.argument].rows, 0, 0});
        break;
      case CONST_USAGE_ROW_LENGTH:
        if (!isStream) return declarationError(pass, "a buffer row length", decl.argument);
        out.cb0.push_back({layouts[decl.argument].rowLength, 0, 0, 0});
        break;
      default:
        return il::errorOf("pass \"" + pass.name() + "\" declares an unknown constant usage " +
                           std::to_string(static_cast<int32_t>(decl.usage)));
    }
  }

  for (const InputDecl& decl : pass.inputs()) {
    if (decl.argument >= args.size() || args[decl.argument].kind != RunArgument::Kind::Gather) {
      return declarationError(pass, "an input", decl.argument);
    }
    out.resources.push_back(resourceOf(*args[decl.argument].stream, layouts[decl.argument], out));
  }

  if (pass.outputs().size() != 1 || pass.outputs()[0].argument != plan.outputArgument) {
    return il::errorOf("pass \"" + pass.name() + "\" must declare exactly the run's output stream, argument " +
                       std::to_string(plan.outputArgument));
  }
  return out;
}

}  // namespace brook
