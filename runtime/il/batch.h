// The executor's unit of work: kBatch elements run in lock step. Registers are
// stored structure-of-arrays, one Lanes array per register component, so each
// instruction becomes a short loop over the batch that the compiler can
// vectorise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace brook::il {

inline constexpr size_t kBatch = 64;

// One register component for every element of a batch.
struct alignas(64) Lanes {
  uint32_t v[kBatch];
};

// Execution masks hold one bit per element.
using LaneBits = uint64_t;

static_assert(kBatch <= std::numeric_limits<LaneBits>::digits, "a batch must fit one mask word");
static_assert(kBatch % 16 == 0, "a batch should fill whole vector registers");
static_assert(sizeof(Lanes) == kBatch * sizeof(uint32_t), "Lanes must be exactly one array of lanes");
static_assert(sizeof(float) == sizeof(uint32_t) && std::numeric_limits<float>::is_iec559,
              "lanes are reinterpreted as IEEE single precision floats");
// Integer lane arithmetic must stay in unsigned 32-bit (wrapping, never
// promoted to a signed int where overflow would be undefined).
static_assert(std::is_same_v<decltype(uint32_t{} * uint32_t{}), uint32_t>,
              "uint32_t arithmetic must not promote to int");

constexpr LaneBits firstLanes(size_t n) {
  return n >= kBatch ? ~LaneBits{0} >> (std::numeric_limits<LaneBits>::digits - kBatch)
                     : (LaneBits{1} << n) - 1;
}

}  // namespace brook::il
