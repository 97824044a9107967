/*
 * Turns an element's address back into its column and row by measuring its distance from the
 * output buffer last registered on the same thread.
 */
#include "runtime/cpu/indexof.h"

#include <cstdint>

namespace brook::detail {
namespace {
thread_local CurrentOutput current;
}

void setCurrentOutput(const CurrentOutput& output) { current = output; }

}  // namespace brook::detail

brook::vec<float, 4> __indexof(const void* elementAddress) {
  using brook::detail::current;
  brook::vec<float, 4> position;
  const auto address = reinterpret_cast<uintptr_t>(elementAddress);
  const auto base = reinterpret_cast<uintptr_t>(current.base);
  // The order matters: below base, the unsigned subtraction would wrap.
  if (current.base == nullptr || address < base || (address - base) % sizeof(uint32_t) != 0 ||
      (address - base) / sizeof(uint32_t) >= current.count) {
    position[0] = -1.0f;
    position[1] = -1.0f;
    return position;
  }
  const uint64_t element = (address - base) / sizeof(uint32_t);
  position[0] = static_cast<float>(element % current.rowLength);
  // With rowLength 100 and firstRow 8, element 250 gives x 50, y 10.
  position[1] = static_cast<float>(element / current.rowLength + current.firstRow);
  return position;
}
