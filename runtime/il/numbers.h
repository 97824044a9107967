// Number parsing for register indices, ids and literal values. Total on any
// input: out-of-range numbers are reported, never wrapped.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace brook::il {

// Decimal digits only (no sign). Values beyond UINT32_MAX saturate to some
// larger value, so callers report them as out of range instead of wrapping.
std::optional<uint64_t> parseDecimal(std::string_view text);

// A 32-bit literal component: hex "0x1F" (up to 32 bits), a decimal integer in
// [-2^31, 2^32-1] (negative ones as two's complement), or a finite float with
// a '.' or an exponent ("0.5", "-1.5e3"), stored as its IEEE bits.
std::optional<uint32_t> parseLiteralBits(std::string_view text);

}  // namespace brook::il
