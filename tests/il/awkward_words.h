// 32-bit words that sit on the edges of some opcode's behaviour, as integers
// and as floats: 0, 1 and -1, the ends of the int32 range, NaNs (quiet,
// signalling, negative), signed zeros and infinities, denormals, floats at
// the edges of the int32 and 2^24 ranges, shift counts around 32.
#pragma once

#include <cstdint>

namespace brook::il::iltest {

inline constexpr uint32_t kAwkwardWords[] = {
    0x00000000, 0x00000001, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0x0000001F, 0x00000020, 0x00000021,
    0x3F800000, 0xBF800000, 0x3F000000, 0x3FC00000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000,
    0x7F800001, 0x00000003, 0x807FFFFF, 0x4F000000, 0xCF000000, 0x4EFFFFFF, 0xCF000001, 0x4F800000,
    0x4B800001, 0x00000007, 0xFFFFFFF9, 0x00010000, 0x0000FFFF, 0x41200000, 0xC1A80000, 0x4B7FFFFF,
    0x007FFFFF, 0x80000001, 0x00800000, 0x80000002,
};

}  // namespace brook::il::iltest
