// Process-wide runtime settings, each read once: from a value the host
// handed in before the first run (provideSetting, e.g. a JVM's system
// property), else from the environment variable of the same name.
//
//   BROOK_BACKEND         "cpu" (default) or "cal": which backend runs kernels.
//   BROOK_MAX_ROW_LENGTH  longest buffer row of the "cal" backend, in elements
//                         (default 8192); longer streams are folded into rows
//                         of this length.
//   BROOK_CAL_JIT         "0" turns off compiling pass programs to native code.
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
// over its environment variable. Only values given before the setting is
// first read take effect; a later call changes nothing.
void provideSetting(std::string_view name, std::string_view value);

// The host's value for `name`, else its environment variable's; nullopt
// when neither is set.
std::optional<std::string> settingValue(std::string_view name);

struct RuntimeSettings {
  Backend backend = Backend::Cpu;
  std::string backendName = "cpu";
  uint32_t maxRowLength = kDefaultMaxRowLength;
  bool maxRowLengthValid = true;
  std::string maxRowLengthText;

  // Reads BROOK_BACKEND and BROOK_MAX_ROW_LENGTH.
  static RuntimeSettings fromEnvironment();
  static Backend parseBackend(const std::string& name);
};

// Where the "cal" backend runs its pass programs.
enum class CalDevice {
  Auto,         // an OpenCL GPU when there is one, else the compiled form
  OpenCl,       // the first OpenCL device of any type; a run fails without one
  Compiled,     // native code on the CPU (the interpreter when BROOK_CAL_JIT is "0")
  Interpreter,  // the IL executor
  Invalid,
};

struct CalDeviceSetting {
  CalDevice device = CalDevice::Auto;
  std::string name = "auto";  // as given, for error texts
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
};

CalKernelForm parseCalKernelForm(std::string_view name);

// BROOK_CAL_KERNEL_FORM, read once per process (default "auto").
const CalKernelFormSetting& calKernelForm();

}  // namespace brook
