#include "runtime/settings.h"

#include <cstdlib>
#include <charconv>

namespace brook {

Backend RuntimeSettings::parseBackend(const std::string& name) {
  if (name == "cpu") return Backend::Cpu;
  if (name == "cal") return Backend::Cal;
  return Backend::Invalid;
}

RuntimeSettings RuntimeSettings::fromEnvironment() {
  RuntimeSettings settings;
  if (const char* backend = std::getenv("BROOK_BACKEND"); backend != nullptr) {
    settings.backendName = backend;
    settings.backend = parseBackend(settings.backendName);
  }
  if (const char* row = std::getenv("BROOK_MAX_ROW_LENGTH"); row != nullptr) {
    settings.maxRowLengthText = row;
    const char* end = row + settings.maxRowLengthText.size();
    uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(row, end, value);
    settings.maxRowLengthValid = ec == std::errc() && ptr == end && value > 0;
    if (settings.maxRowLengthValid) settings.maxRowLength = value;
  }
  return settings;
}

}  // namespace brook
