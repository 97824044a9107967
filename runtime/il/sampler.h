// sample_resource: point sampling with unnormalised coordinates. The texel is
// (floor(u), floor(v)) clamped to [0, width-1] x [0, height-1]; a NaN
// coordinate reads index 0. Its 32 bits are returned unchanged in component
// x; components y, z and w of the result are 0. Whatever the coordinates, the
// read stays inside the resource, which the bindings check guarantees to be
// non-empty.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "runtime/il/bindings.h"
#include "runtime/il/lane_ops.h"

namespace brook::il {

// floor(coord) clamped to [0, size-1], with NaN going to 0. size > 0.
inline uint32_t texelIndex(uint32_t coordBits, uint32_t size) {
  const float coord = lane::asFloat(coordBits);
  if (!(coord >= 1.0f)) return 0;  // NaN, negative, or floor(coord) == 0
  if (coord >= static_cast<float>(size)) return size - 1;
  // coord is positive, so truncation is floor; min() covers a size that
  // rounded up on conversion to float.
  return std::min(static_cast<uint32_t>(coord), size - 1);
}

inline uint32_t sampleTexel(const Resource& resource, uint32_t uBits, uint32_t vBits) {
  const size_t x = texelIndex(uBits, resource.width);
  const size_t y = texelIndex(vBits, resource.height);
  return resource.data[y * resource.rowPitch + x];
}

}  // namespace brook::il
