// Fixed limits of the IL engine. The assembler rejects any program beyond
// them, so the executor can size its scratch once and never check indices.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brook::il {

inline constexpr uint32_t kMaxTemps = 256;           // r0 .. r255
inline constexpr uint32_t kMaxLiterals = 256;        // l0 .. l255
inline constexpr uint32_t kMaxConstants = 4096;      // largest dcl_cb cb0[N]
inline constexpr uint32_t kMaxResources = 128;       // resource ids 0 .. 127
inline constexpr uint32_t kMaxSamplers = 16;         // sampler ids 0 .. 15
inline constexpr uint32_t kMaxFunctionId = 65535;    // func 0 .. func 65535
inline constexpr size_t kMaxInstructions = 65536;    // instructions per program
inline constexpr size_t kMaxLineLength = 4096;       // characters before a comment
// Nested if/whileloop blocks inside one function or the main part.
inline constexpr uint32_t kMaxBlockDepth = 64;
// Blocks plus call frames alive at once along any call chain; this bounds the
// executor's control stack.
inline constexpr uint32_t kMaxControlDepth = 1024;

}  // namespace brook::il
