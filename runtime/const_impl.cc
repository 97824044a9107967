/*
 * Checks the declaration before copying the bytes, so a refused constant keeps the value 0 and its
 * pointer is never read.
 */
#include "runtime/const_impl.h"

#include <cstring>

namespace brook {

ConstImpl::ConstImpl(const void* value, BRformat format, Device* /*device*/, uint32_t count) {
  valid_ = value != nullptr && format == BR_FORMAT_INT_1 && count == 1;
  if (valid_) std::memcpy(&value_, value, sizeof value_);
}

}  // namespace brook
