// A pass program assembled and validated once, or the reason it could not be.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "runtime/il/program.h"

namespace brook {

struct CompiledPass {
  std::once_flag once;
  std::optional<il::Program> program;
  std::string error;  // set when program is empty
};

}  // namespace brook
