/*
 * Resolves the settings into one engine choice and keeps it for the life of the process. The
 * device is chosen first, then the kernel form is applied to it, and a refused setting at any step
 * becomes the stored result. The compiler switch and the form setting are checked even when the
 * chosen engine would not use them.
 */
#include "runtime/cal/pass_engine.h"

#include <string>
#include <utility>

#include "runtime/il/jit/compiled_program.h"
#include "runtime/runtime.h"
#include "runtime/settings.h"
#include "runtime/testing/fault_hook.h"

namespace brook {
namespace {

PassEngineChoice cpuForm() {
  PassEngineChoice choice;
  choice.engine = nativeCodeEnabled() ? PassEngine::NativeCode : PassEngine::Executor;
  return choice;
}

// Applies BROOK_CAL_KERNEL_FORM to a choice of an OpenCL device.
void chooseForm(PassEngineChoice& choice) {
  // The CPU engines have no kernel form, so their choice is left as it is.
  if (choice.device == nullptr) return;
  switch (calKernelForm().form) {
    // Returns before the last line, so the fallback stays as the device choice set it; a forced
    // form reaches that line and turns fallback off.
    case CalKernelForm::Auto: choice.form = choice.device->form; return;
    case CalKernelForm::Element: choice.form = il::opencl_c::KernelForm::Element; break;
    case CalKernelForm::Lanes: choice.form = il::opencl_c::KernelForm::LaneGroup; break;
    case CalKernelForm::Invalid: return;
  }
  choice.fallsBack = false;
}

il::Result<PassEngineChoice> chooseDevice() {
  const CalDeviceSetting& setting = calDevice();
  switch (setting.device) {
    case CalDevice::Auto: {
      const il::Result<const opencl::Device*>& gpu = opencl::findDevice(
          testing::autoTakesAnyDevice() ? opencl::DeviceSearch::AnyDevice : opencl::DeviceSearch::GpuOnly);
      // Finding no device is not an error under "auto": the reason is dropped and the CPU takes
      // over.
      if (!gpu.ok()) return cpuForm();
      PassEngineChoice choice;
      choice.engine = PassEngine::OpenCl;
      choice.device = gpu.value();
      choice.fallsBack = true;
      return choice;
    }
    case CalDevice::OpenCl: {
      const il::Result<const opencl::Device*>& any = opencl::findDevice(opencl::DeviceSearch::AnyDevice);
      if (!any.ok()) return il::errorOf(setting.source + " is \"opencl\" but " + any.error().message());
      PassEngineChoice choice;
      choice.engine = PassEngine::OpenCl;
      choice.device = any.value();
      // The fallback flag keeps its default of false, so a failure on a device asked for by name
      // is reported.
      return choice;
    }
    case CalDevice::NativeCode: return cpuForm();
    // A default choice already names the executor, whether or not native code is enabled.
    case CalDevice::Interpreter: return PassEngineChoice{};
    case CalDevice::Invalid: break;
  }
  return il::errorOf(calDeviceError(setting));
}

il::Result<PassEngineChoice> choose() {
  // A refused compiler setting fails every run, whichever engine it would have touched.
  if (std::string refused = calNativeCodeError(calNativeCode()); !refused.empty()) {
    return il::errorOf(std::move(refused));
  }
  il::Result<PassEngineChoice> choice = chooseDevice();
  if (!choice.ok()) return choice;
  // Must come before chooseForm(), which leaves the choice unchanged for an invalid form and
  // reports nothing.
  if (std::string form = calKernelFormError(calKernelForm()); !form.empty()) return il::errorOf(std::move(form));
  chooseForm(choice.value());
  return choice;
}

}  // namespace

bool nativeCodeEnabled() {
  // Evaluated on the first call and then fixed; a setting that is not valid counts as off here,
  // while choose() reports it as an error.
  static const bool enabled = [] {
    const CalNativeCodeSetting& setting = calNativeCode();
    return il::jit::compilerAvailable() && setting.valid && !setting.off;
  }();
  return enabled;
}

const char* kernelFormName(il::opencl_c::KernelForm form) {
  return form == il::opencl_c::KernelForm::Element ? "element form" : "lane-group form";
}

const il::Result<PassEngineChoice>& passEngine() {
  // The initialisation of a local static runs once even when several threads arrive together, and
  // an error is kept like a choice, so the device search is not tried again.
  static const il::Result<PassEngineChoice> choice = choose();
  return choice;
}

void choosePassEngineEarly() {
  // Called only to fill the static; an error is not reported here but stays for later callers to
  // find.
  if (Runtime::getInstance()->backend() == Backend::Cal || calDevice().device == CalDevice::OpenCl) passEngine();
}

std::string passEngineDescription() {
  const il::Result<PassEngineChoice>& chosen = passEngine();
  if (!chosen.ok()) return chosen.error().message();
  const PassEngineChoice& choice = chosen.value();
  switch (choice.engine) {
    case PassEngine::OpenCl: return "OpenCL device " + choice.device->name + ", " + kernelFormName(choice.form);
    case PassEngine::NativeCode: return "compiled native code";
    case PassEngine::Executor: return "IL interpreter";
  }
  return {};
}

}  // namespace brook
