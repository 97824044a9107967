/*
 * Looks settings up by name and turns their text into typed values, plus messages for the values
 * that are refused. Lookups go through readSetting(), which tries the host's values under a mutex
 * and then the environment. Parsing never fails on the spot: unknown text becomes Invalid or
 * clears a valid flag, and the matching error function later builds the message from the kept text
 * and source. The cal accessors hold their first result in a function-local static, so they do not
 * see a value provided after that, while fromEnvironment() looks again on each call.
 */
#include "runtime/settings.h"

#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace brook {
namespace {

// `guard` covers `values`. The transparent std::less<> lets find() take a string_view without
// building a std::string.
struct ProvidedSettings {
  std::mutex guard;
  std::map<std::string, SettingRead, std::less<>> values;
};

ProvidedSettings& provided() {
  // Never destroyed: settings may be read during static destruction.
  static ProvidedSettings* const settings = new ProvidedSettings;
  return *settings;
}

}  // namespace

void provideSetting(std::string_view name, std::string_view value, std::string_view source) {
  ProvidedSettings& settings = provided();
  const std::lock_guard lock(settings.guard);
  // Name, value and source are copied, so the caller's views need not outlive the call. A second
  // value for the same name replaces the first.
  settings.values.insert_or_assign(std::string(name), SettingRead{std::string(value), std::string(source)});
}

void provideSetting(std::string_view name, std::string_view value) { provideSetting(name, value, name); }

std::optional<SettingRead> readSetting(std::string_view name) {
  {
    ProvidedSettings& settings = provided();
    const std::lock_guard lock(settings.guard);
    // The result is copied out before the lock is released, so a concurrent provideSetting()
    // cannot change it under the reader.
    if (const auto it = settings.values.find(name); it != settings.values.end()) return it->second;
  }
  // getenv() needs a terminated string, which a string_view does not promise.
  const std::string variable(name);
  if (const char* value = std::getenv(variable.c_str()); value != nullptr) return SettingRead{value, variable};
  return std::nullopt;
}

std::optional<std::string> settingValue(std::string_view name) {
  if (std::optional<SettingRead> read = readSetting(name)) return std::move(read->value);
  return std::nullopt;
}

Backend RuntimeSettings::parseBackend(const std::string& name) {
  if (name == "cpu") return Backend::Cpu;
  if (name == "cal") return Backend::Cal;
  return Backend::Invalid;
}

// A setting that is not found keeps the defaults of RuntimeSettings, which count as valid.
RuntimeSettings RuntimeSettings::fromEnvironment() {
  RuntimeSettings settings;
  if (const std::optional<SettingRead> backend = readSetting("BROOK_BACKEND")) {
    settings.backendName = backend->value;
    settings.backendSource = backend->source;
    settings.backend = parseBackend(settings.backendName);
  }
  if (const std::optional<SettingRead> row = readSetting("BROOK_MAX_ROW_LENGTH")) {
    settings.maxRowLengthText = row->value;
    settings.maxRowLengthSource = row->source;
    const char* begin = settings.maxRowLengthText.data();
    const char* end = begin + settings.maxRowLengthText.size();
    uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // from_chars stops at the first character that does not fit, so `ptr == end` refuses "4096x";
    // "4294967296" overflows and sets `ec`, and "0" parses but fails the last test. A refused
    // value leaves maxRowLength at its default, so only the flag tells that something was wrong.
    settings.maxRowLengthValid = ec == std::errc() && ptr == end && value > 0;
    if (settings.maxRowLengthValid) settings.maxRowLength = value;
  }
  return settings;
}

CalDevice parseCalDevice(std::string_view name) {
  if (name == "auto") return CalDevice::Auto;
  if (name == "opencl") return CalDevice::OpenCl;
  if (name == "compiled") return CalDevice::NativeCode;
  if (name == "interpreter") return CalDevice::Interpreter;
  return CalDevice::Invalid;
}

const CalDeviceSetting& calDevice() {
  // Initialising a local static is thread-safe, so concurrent first callers share one read, and
  // the returned reference stays good for later calls.
  static const CalDeviceSetting setting = [] {
    CalDeviceSetting s;
    if (const std::optional<SettingRead> value = readSetting("BROOK_CAL_DEVICE")) {
      s.name = value->value;
      s.source = value->source;
      // Set even when the text equals the default: an explicit "auto" is told apart from no
      // setting at all.
      s.given = true;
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
    if (const std::optional<SettingRead> value = readSetting("BROOK_CAL_KERNEL_FORM")) {
      s.name = value->value;
      s.source = value->source;
      s.form = parseCalKernelForm(s.name);
    }
    return s;
  }();
  return setting;
}

const CalNativeCodeSetting& calNativeCode() {
  static const CalNativeCodeSetting setting = [] {
    CalNativeCodeSetting s;
    if (const std::optional<SettingRead> value = readSetting("BROOK_CAL_JIT")) {
      s.text = value->value;
      s.source = value->source;
      // Text such as "yes" ends with both `valid` and `off` false, so `off` alone does not show
      // that the value was accepted.
      s.valid = s.text == "0" || s.text == "1";
      s.off = s.text == "0";
    }
    return s;
  }();
  return setting;
}

// With BROOK_BACKEND=gpu in the environment this gives: unknown backend "gpu" in BROOK_BACKEND;
// use "cpu" or "cal".
std::string backendError(const RuntimeSettings& settings) {
  if (settings.backend != Backend::Invalid) return {};
  return "unknown backend \"" + settings.backendName + "\" in " + settings.backendSource + "; use \"cpu\" or \"cal\"";
}

std::string maxRowLengthError(const RuntimeSettings& settings) {
  if (settings.maxRowLengthValid) return {};
  return settings.maxRowLengthSource + " is not a positive integer: \"" + settings.maxRowLengthText + "\"";
}

std::string calNativeCodeError(const CalNativeCodeSetting& setting) {
  if (setting.valid) return {};
  return "unknown value \"" + setting.text + "\" in " + setting.source + "; use \"0\" or \"1\"";
}

std::string calDeviceError(const CalDeviceSetting& setting) {
  if (setting.device != CalDevice::Invalid) return {};
  return "unknown device \"" + setting.name + "\" in " + setting.source +
         "; use \"auto\", \"opencl\", \"compiled\" or \"interpreter\"";
}

std::string calKernelFormError(const CalKernelFormSetting& setting) {
  if (setting.form != CalKernelForm::Invalid) return {};
  return "unknown kernel form \"" + setting.name + "\" in " + setting.source + "; use \"auto\", \"element\" or \"lanes\"";
}

}  // namespace brook
