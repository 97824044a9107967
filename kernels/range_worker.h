// The loop every range worker runs over its element numbers.
#pragma once

#include <cstdint>

#include "kernels/output_element.h"
#include "runtime/cpu/cpu_kernel_context.h"

namespace kernels {

// For each element number in [first, end) that the context accepts, hands
// the element's current word and address to `compute` and stores the word
// it leaves in the record. Skipped elements keep their contents.
template <typename Compute>
void forEachOutputElement(const brook::CpuKernelContext& context, void* output, int32_t first,
                          int32_t end, Compute compute) {
  for (int32_t index = first; index < end; ++index) {
    if (!context.isInDomain(index)) continue;
    auto* address = static_cast<uint32_t*>(context.outputAddress(output, index));
    OutputElement element{*address, address};
    compute(element);
    *address = element.value;
  }
}

}  // namespace kernels
