// What a program reads at run time besides its own literals: the cb0
// constants and the resources sampled by sample_resource. checkBindings()
// verifies them against a Program once, so the executor can read them without
// checks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "runtime/il/program.h"
#include "runtime/il/result.h"

namespace brook::il {

// A 2d array of 32-bit texels. Sizes and the row pitch count elements.
struct Resource {
  const uint32_t* data = nullptr;  // height rows of rowPitch elements
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowPitch = 0;  // >= width
};

struct Bindings {
  std::span<const std::array<uint32_t, 4>> cb0;  // cb0[k] = {x, y, z, w}
  std::span<const Resource> resources;           // indexed by resource id
};

// An error when the bindings cannot serve the program: fewer cb0 entries
// than declared, or a declared resource that is unbound, has no data, is
// empty, or has a row pitch below its width.
Result<> checkBindings(const Program& program, const Bindings& bindings);

}  // namespace brook::il
