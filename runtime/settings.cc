#include "runtime/settings.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>

namespace brook {
namespace {

struct ProvidedSettings {
  std::mutex guard;
  std::map<std::string, std::string, std::less<>> values;
};

ProvidedSettings& provided() {
  // Never destroyed: settings may be read during static destruction.
  static ProvidedSettings* const settings = new ProvidedSettings;
  return *settings;
}

}  // namespace

void provideSetting(std::string_view name, std::string_view value) {
  ProvidedSettings& settings = provided();
  const std::lock_guard lock(settings.guard);
  settings.values.insert_or_assign(std::string(name), std::string(value));
}

std::optional<std::string> settingValue(std::string_view name) {
  {
    ProvidedSettings& settings = provided();
    const std::lock_guard lock(settings.guard);
    if (const auto it = settings.values.find(name); it != settings.values.end()) return it->second;
  }
  if (const char* value = std::getenv(std::string(name).c_str()); value != nullptr) return std::string(value);
  return std::nullopt;
}

Backend RuntimeSettings::parseBackend(const std::string& name) {
  if (name == "cpu") return Backend::Cpu;
  if (name == "cal") return Backend::Cal;
  return Backend::Invalid;
}

RuntimeSettings RuntimeSettings::fromEnvironment() {
  RuntimeSettings settings;
  if (const std::optional<std::string> backend = settingValue("BROOK_BACKEND")) {
    settings.backendName = *backend;
    settings.backend = parseBackend(settings.backendName);
  }
  if (const std::optional<std::string> row = settingValue("BROOK_MAX_ROW_LENGTH")) {
    settings.maxRowLengthText = *row;
    const char* begin = settings.maxRowLengthText.data();
    const char* end = begin + settings.maxRowLengthText.size();
    uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    settings.maxRowLengthValid = ec == std::errc() && ptr == end && value > 0;
    if (settings.maxRowLengthValid) settings.maxRowLength = value;
  }
  return settings;
}

CalDevice parseCalDevice(std::string_view name) {
  if (name == "auto") return CalDevice::Auto;
  if (name == "opencl") return CalDevice::OpenCl;
  if (name == "compiled") return CalDevice::Compiled;
  if (name == "interpreter") return CalDevice::Interpreter;
  return CalDevice::Invalid;
}

const CalDeviceSetting& calDevice() {
  static const CalDeviceSetting setting = [] {
    CalDeviceSetting s;
    if (const std::optional<std::string> value = settingValue("BROOK_CAL_DEVICE")) {
      s.name = *value;
      s.device = parseCalDevice(s.name);
    }
    return s;
  }();
  return setting;
}

CalKernelForm parseCalKernelForm(std::string_view name) {
  if (name == "auto") return CalKernelForm::Auto;
  if (name == "element") return CalKernelForm::Element;
  if (name == "lanes") return CalKernelForm::Lanes;
  return CalKernelForm::Invalid;
}

const CalKernelFormSetting& calKernelForm() {
  static const CalKernelFormSetting setting = [] {
    CalKernelFormSetting s;
    if (const std::optional<std::string> value = settingValue("BROOK_CAL_KERNEL_FORM")) {
      s.name = *value;
      s.form = parseCalKernelForm(s.name);
    }
    return s;
  }();
  return setting;
}

}  // namespace brook
