/*
 * Gathers the complaints about the settings into one list of lines, each given a severity. The
 * checkers return an empty string for a good value, so only non-empty results become lines.
 * Choosing an engine comes last, and only for backend cal with none of its settings refused.
 */
#include "runtime/setting_problems.h"

#include "runtime/cal/pass_engine.h"
#include "runtime/runtime.h"
#include "runtime/settings.h"

namespace brook {

std::vector<std::string> settingProblems() {
  const Runtime& runtime = *Runtime::getInstance();
  const Backend backend = runtime.backend();
  std::vector<std::string> problems;
  if (std::string error = backendError(runtime.settings()); !error.empty()) problems.push_back("error: " + error);

  // The "cal" backend's settings fail its runs; with another backend they are
  // unused, so a bad one only warns.
  const bool cal = backend == Backend::Cal;
  const std::string unused = cal ? "" : " (backend " + runtime.backendName() + " does not use it)";
  const char* severity = cal ? "error: " : "warning: ";
  bool calSettingRefused = false;
  for (const std::string& error :
       {maxRowLengthError(runtime.settings()), calNativeCodeError(calNativeCode()), calDeviceError(calDevice()),
        calKernelFormError(calKernelForm())}) {
    if (error.empty()) continue;
    problems.push_back(severity + error + unused);
    calSettingRefused = true;
  }
  const CalDeviceSetting& device = calDevice();
  // An Invalid device already got its line in the loop above. `given` keeps the untouched default
  // from drawing a warning.
  if (backend == Backend::Cpu && device.given && device.device != CalDevice::Invalid) {
    problems.push_back("warning: " + device.source + " is \"" + device.name + "\", which only backend cal uses;" +
                       " this runtime runs backend cpu");
  }
  // passEngine() makes the choice of engine, so it is not asked on other backends or after a
  // refusal that is already listed as an error.
  if (cal && !calSettingRefused) {
    if (const il::Result<PassEngineChoice>& engine = passEngine(); !engine.ok()) {
      problems.push_back("error: " + engine.error().message());
    }
  }
  return problems;
}

}  // namespace brook
