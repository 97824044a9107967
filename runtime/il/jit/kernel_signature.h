// The generated function's parameter list, written once. CompiledProgram
// calls a KernelFunction; the code generator takes the LLVM types and
// attributes of the parameters from KernelFunction's own parameter types
// (codegen.cc) and reads each one at its KernelParameter position, so the
// caller and the generated code cannot disagree about an argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "runtime/il/bindings.h"

namespace brook::il::jit {

// Runs `activeLanes` (1 .. lanes) elements of one group: inputs are read and
// outputs written for `lanes` elements from each pointer (vx, vy hold the
// bits of v0.x and v0.y). Returns 0 when every element finished within
// `budget` instructions, 1 otherwise.
using KernelFunction = uint32_t (*)(const uint32_t* vx, const uint32_t* vy, uint32_t* ox, uint32_t* oy,
                                    uint32_t* oz, uint32_t* ow, const uint32_t* cb0, const Resource* resources,
                                    uint32_t activeLanes, uint32_t budget);

// KernelFunction's parameters by position.
enum class KernelParameter : unsigned {
  InputX,
  InputY,
  OutputX,
  OutputY,
  OutputZ,
  OutputW,
  Constants,
  Resources,
  ActiveLanes,
  Budget,
};

namespace detail {
template <typename Function>
struct Signature;
template <typename Return, typename... Parameters>
struct Signature<Return (*)(Parameters...)> {
  using ReturnType = Return;
  using ParameterTypes = std::tuple<Parameters...>;
};
}  // namespace detail

using KernelReturnType = detail::Signature<KernelFunction>::ReturnType;
using KernelParameterTypes = detail::Signature<KernelFunction>::ParameterTypes;
inline constexpr size_t kKernelParameterCount = std::tuple_size_v<KernelParameterTypes>;

template <KernelParameter P>
using KernelParameterType = std::tuple_element_t<static_cast<size_t>(P), KernelParameterTypes>;

static_assert(static_cast<size_t>(KernelParameter::Budget) + 1 == kKernelParameterCount,
              "one KernelParameter per parameter of KernelFunction");
// What the generated code does with each parameter depends on its type.
static_assert(std::is_same_v<KernelParameterType<KernelParameter::InputX>, const uint32_t*> &&
              std::is_same_v<KernelParameterType<KernelParameter::InputY>, const uint32_t*>);
static_assert(std::is_same_v<KernelParameterType<KernelParameter::OutputX>, uint32_t*> &&
              std::is_same_v<KernelParameterType<KernelParameter::OutputW>, uint32_t*>);
static_assert(std::is_same_v<KernelParameterType<KernelParameter::Constants>, const uint32_t*>);
static_assert(std::is_same_v<KernelParameterType<KernelParameter::Resources>, const Resource*>);
static_assert(std::is_same_v<KernelParameterType<KernelParameter::ActiveLanes>, uint32_t> &&
              std::is_same_v<KernelParameterType<KernelParameter::Budget>, uint32_t>);

}  // namespace brook::il::jit
