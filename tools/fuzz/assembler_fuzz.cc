// Fuzzes the IL assembler and validator with arbitrary bytes: assembly must
// never crash, and a program it accepts must survive a dump round trip and
// translate to OpenCL C in every kernel form (or be refused with a reason).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/il/assembler.h"
#include "runtime/il/dumper.h"
#include "runtime/il/opencl_c/translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto program = brook::il::assemble(text);
  if (!program.ok()) {
    // Every error points into the text, 1-based.
    if (program.error().line < 1 || program.error().column < 1) std::abort();
    return 0;
  }
  const std::string canonical = brook::il::dump(program.value());
  const auto again = brook::il::assemble(canonical);
  if (!again.ok() || !(again.value() == program.value())) std::abort();
  if (brook::il::dump(again.value()) != canonical) std::abort();
  using brook::il::opencl_c::KernelForm;
  for (const KernelForm form : {KernelForm::Element, KernelForm::LaneGroup, KernelForm::LaneGroupCountingLanes}) {
    const auto kernel = brook::il::opencl_c::translate(program.value(), 0x7FC00000u, form);
    if (!kernel.ok() && kernel.error().message().empty()) std::abort();
    if (kernel.ok() && kernel.value().find(brook::il::opencl_c::kKernelName) == std::string::npos) std::abort();
  }
  return 0;
}
