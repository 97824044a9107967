// Runs one validated pass program for every element of a run's domain,
// a batch of elements at a time, spread over the worker pool.
#pragma once

#include <cstdint>

#include "runtime/cal/buffer_layout.h"
#include "runtime/il/bindings.h"
#include "runtime/il/executor.h"
#include "runtime/il/jit/compiled_program.h"
#include "runtime/il/program.h"
#include "runtime/run_plan.h"

namespace brook {

// Whether pass programs are compiled to native code: yes unless the setting
// BROOK_CAL_JIT is "0" when first asked (it is read once per process), and
// only when the library was built with the compiler.
bool nativeCodeEnabled();

// v0 of each element is its buffer position in `outputLayout` plus 0.5; o0.x
// is stored into the element's logical place in the output stream. `native`,
// when not null, is `program` compiled and runs instead of the executor, with
// the same results. Returns the first status other than Ok; the run then
// stops early.
il::RunStatus runOverDomain(const il::Program& program, const il::jit::CompiledProgram* native,
                            const il::Bindings& bindings, const BufferLayout& outputLayout, const RunPlan& plan,
                            uint64_t budgetPerElement);

}  // namespace brook
