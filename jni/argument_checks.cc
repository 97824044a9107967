/*
 * Checks the scalars and array lengths of one blur call and returns text for the first that does
 * not fit, or nothing. The order matters: width and height are known not to be negative before
 * their product is compared with the array lengths, and before they serve as limits for the
 * region's edges. A length of -1, a null array, passes every length test.
 */
#include "jni/argument_checks.h"

#include <cstdint>
#include <limits>

namespace {

// Gives, for example, "top = 12 lies outside 0..height (10)".
std::string range(const char* name, int32_t value, const char* limitName, int32_t limit) {
  return std::string(name) + " = " + std::to_string(value) + " lies outside 0.." + limitName +
         " (" + std::to_string(limit) + ")";
}

}  // namespace

std::optional<std::string> refusedArgument(const BlurCall& call, const ArrayLengths& lengths) {
  if (call.width < 0) return "width = " + std::to_string(call.width) + " is negative";
  if (call.height < 0) return "height = " + std::to_string(call.height) + " is negative";

  // 2·radius + 1 entries, counted as the runtime counts them (unsigned 32-bit).
  // Counts above the largest Java array cannot be met by any array and are
  // left to the runtime, which refuses them as a stream failure.
  const uint32_t weightCount = 2u * static_cast<uint32_t>(call.radius) + 1u;
  // Radius 10 needs 21 entries. Radius -1 wraps to 4294967295, which is above the limit, so no
  // length is compared.
  if (lengths.weights >= 0 && weightCount <= uint32_t{std::numeric_limits<int32_t>::max()} &&
      lengths.weights < int64_t{weightCount}) {
    return "weights has " + std::to_string(lengths.weights) + " entries, fewer than 2*radius+1 = " +
           std::to_string(weightCount) + " for radius = " + std::to_string(call.radius);
  }

  // Widened before multiplying: 65536 * 65536 does not fit 32 bits.
  const int64_t imageSize = int64_t{call.width} * call.height;
  if (lengths.pixels >= 0 && lengths.pixels < imageSize) {
    return "pixels has " + std::to_string(lengths.pixels) + " entries, fewer than width*height = " +
           std::to_string(imageSize);
  }
  if (lengths.transposed >= 0 && lengths.transposed < imageSize) {
    return "transposed has " + std::to_string(lengths.transposed) +
           " entries, fewer than width*height = " + std::to_string(imageSize);
  }

  // An edge may equal the size, since bottom and right are exclusive. The edges are not compared
  // with each other.
  if (call.top < 0 || call.top > call.height) return range("top", call.top, "height", call.height);
  if (call.bottom < 0 || call.bottom > call.height) {
    return range("bottom", call.bottom, "height", call.height);
  }
  if (call.left < 0 || call.left > call.width) return range("left", call.left, "width", call.width);
  if (call.right < 0 || call.right > call.width) {
    return range("right", call.right, "width", call.width);
  }
  return std::nullopt;
}
