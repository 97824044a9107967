// Process-wide runtime settings, read once from the environment.
//
//   BROOK_BACKEND         "cpu" (default) or "cal": which backend runs kernels.
//   BROOK_MAX_ROW_LENGTH  longest buffer row of the "cal" backend, in elements
//                         (default 8192); longer streams are folded into rows
//                         of this length.
#pragma once

#include <cstdint>
#include <string>

namespace brook {

enum class Backend { Cpu, Cal, Invalid };

constexpr uint32_t kDefaultMaxRowLength = 8192;

struct RuntimeSettings {
  Backend backend = Backend::Cpu;
  std::string backendName = "cpu";
  uint32_t maxRowLength = kDefaultMaxRowLength;
  bool maxRowLengthValid = true;
  std::string maxRowLengthText;

  static RuntimeSettings fromEnvironment();
  static Backend parseBackend(const std::string& name);
};

}  // namespace brook
