// Process-wide runtime settings, each read once: from a value the host
// handed in before the first run (provideSetting, e.g. a JVM's system
// property), else from the environment variable of the same name.
//
//   BROOK_BACKEND         "cpu" (default) or "cal": which backend runs kernels.
//   BROOK_MAX_ROW_LENGTH  longest buffer row of the "cal" backend, in elements
//                         (default 8192); longer streams are folded into rows
//                         of this length.
//   BROOK_CAL_JIT         "0" turns off running pass programs as native code
//                         (calNativeCode()), "1" (default) leaves it on; other
//                         values are refused.
//   BROOK_CAL_DEVICE      where the "cal" backend runs pass programs (calDevice()).
//   BROOK_CAL_KERNEL_FORM the form of the kernels made for an OpenCL device
//                         (calKernelForm()).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brook {

enum class Backend { Cpu, Cal, Invalid };

constexpr uint32_t kDefaultMaxRowLength = 8192;

// Every setting the runtime reads, by its environment variable's name.
inline constexpr const char* kSettingNames[] = {"BROOK_BACKEND", "BROOK_MAX_ROW_LENGTH", "BROOK_CAL_JIT",
                                                "BROOK_CAL_DEVICE", "BROOK_CAL_KERNEL_FORM"};

// Hands in a value for the setting `name` (one of kSettingNames) that wins
// over its environment variable. `source` is the name the host knows the
// setting by (a JVM's system property, say): messages about the value name
// it, since that is what the user set. Only values given before the setting
// is first read take effect; a later call changes nothing.
void provideSetting(std::string_view name, std::string_view value, std::string_view source);
void provideSetting(std::string_view name, std::string_view value);  // source: `name`

// A setting's value and the name it was given under: the host's source, or
// the environment variable.
struct SettingRead {
  std::string value;
  std::string source;
};

// The host's value for `name`, else its environment variable's; nullopt
// when neither is set.
std::optional<SettingRead> readSetting(std::string_view name);
std::optional<std::string> settingValue(std::string_view name);

struct RuntimeSettings {
  Backend backend = Backend::Cpu;
  std::string backendName = "cpu";
  std::string backendSource = "BROOK_BACKEND";
  uint32_t maxRowLength = kDefaultMaxRowLength;
  bool maxRowLengthValid = true;
  std::string maxRowLengthText;
  std::string maxRowLengthSource = "BROOK_MAX_ROW_LENGTH";

  // Reads BROOK_BACKEND and BROOK_MAX_ROW_LENGTH.
  static RuntimeSettings fromEnvironment();
  static Backend parseBackend(const std::string& name);
};

// Where the "cal" backend runs its pass programs.
enum class CalDevice {
  Auto,         // an OpenCL GPU when there is one, else native code
  OpenCl,       // the first OpenCL device of any type; a run fails without one
  NativeCode,   // "compiled": native code on the CPU (the interpreter when BROOK_CAL_JIT is "0")
  Interpreter,  // the IL executor
  Invalid,
};

struct CalDeviceSetting {
  CalDevice device = CalDevice::Auto;
  std::string name = "auto";  // as given, for error texts
  std::string source = "BROOK_CAL_DEVICE";
  bool given = false;
};

CalDevice parseCalDevice(std::string_view name);

// BROOK_CAL_DEVICE, read once per process (default "auto").
const CalDeviceSetting& calDevice();

// The form of the OpenCL kernels the "cal" backend makes of its pass programs.
enum class CalKernelForm {
  Auto,     // by the device's type: elements on a GPU, lane groups on a CPU device
  Element,  // one element per work-item, whatever the device
  Lanes,    // a group of lanes in lock step per work-item, whatever the device
  Invalid,
};

struct CalKernelFormSetting {
  CalKernelForm form = CalKernelForm::Auto;
  std::string name = "auto";  // as given, for error texts
  std::string source = "BROOK_CAL_KERNEL_FORM";
};

CalKernelForm parseCalKernelForm(std::string_view name);

// BROOK_CAL_KERNEL_FORM, read once per process (default "auto").
const CalKernelFormSetting& calKernelForm();

// Whether the "cal" backend may run pass programs as native code.
struct CalNativeCodeSetting {
  bool valid = true;  // unset, "0" or "1"
  bool off = false;   // "0"
  std::string text;
  std::string source = "BROOK_CAL_JIT";
};

// BROOK_CAL_JIT, read once per process.
const CalNativeCodeSetting& calNativeCode();

// What is wrong with each setting, in the words of a run's error: empty when
// the value is good (or unset).
std::string backendError(const RuntimeSettings& settings);
std::string maxRowLengthError(const RuntimeSettings& settings);
std::string calNativeCodeError(const CalNativeCodeSetting& setting);
std::string calDeviceError(const CalDeviceSetting& setting);
std::string calKernelFormError(const CalKernelFormSetting& setting);

}  // namespace brook
