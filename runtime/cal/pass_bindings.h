// Binding a pass's declarations to the arguments of one run: the constant
// buffer in declaration order, the input resources in declaration order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/cal/buffer_layout.h"
#include "runtime/il/bindings.h"
#include "runtime/il/result.h"
#include "runtime/kernel_desc.h"
#include "runtime/run_plan.h"

namespace brook {

struct PassBindings {
  std::vector<std::array<uint32_t, 4>> cb0;
  std::vector<il::Resource> resources;
  // Padded copies of folded gather streams, whose last buffer row would
  // otherwise reach past the stream's storage. Resources point into their
  // heap blocks, which stay where they are when the bindings move.
  std::vector<std::vector<uint32_t>> foldedCopies;

  il::Bindings view() const { return {cb0, resources}; }
};

// The bindings of `pass` for this run, or which declaration does not fit the
// run's arguments. `layouts` has one entry per argument.
il::Result<PassBindings> bindPass(const Pass& pass, const RunPlan& plan, const std::vector<BufferLayout>& layouts);

}  // namespace brook
