// A result made on first use and kept for every later one: the value, or
// why it could not be made. The passes' assembled programs, native code and
// OpenCL C are made this way, from whichever thread asks first.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

#include "runtime/il/result.h"

namespace brook {

template <typename T>
class MadeOnce {
 public:
  // Runs `make` (which returns an il::Result<T>) on the first call only;
  // calls from other threads meanwhile wait for it.
  template <typename Make>
  const il::Result<T>& get(Make&& make) {
    std::call_once(once_, [&] { result_.emplace(std::forward<Make>(make)()); });
    return *result_;
  }

 private:
  std::once_flag once_;
  std::optional<il::Result<T>> result_;
};

}  // namespace brook
