// Which engine runs the "cal" backend's pass programs, decided once per
// process from the BROOK_CAL_DEVICE setting (and BROOK_CAL_JIT, which may
// turn native code off, and for an OpenCL device BROOK_CAL_KERNEL_FORM).
#pragma once

#include <string>

#include "runtime/cal/opencl/device.h"
#include "runtime/il/result.h"

namespace brook {

enum class PassEngine {
  OpenCl,      // translated to OpenCL C and run on `device`
  NativeCode,  // compiled to native code, or the executor where that fails
  Executor,    // the IL executor
};

struct PassEngineChoice {
  PassEngine engine = PassEngine::Executor;
  const opencl::Device* device = nullptr;  // for PassEngine::OpenCl
  // The form of the kernels made for `device`: its type's unless the
  // setting forces one.
  il::opencl_c::KernelForm form = il::opencl_c::KernelForm::Element;
  // Device and form both chosen by "auto": a pass the device cannot build or
  // run falls back to native code without an error. A forced device or
  // form is kept to, and its failures are the run's.
  bool fallsBack = false;
};

// Whether pass programs may run as native code: yes unless BROOK_CAL_JIT is
// "0", and only when the library was built with the compiler. A pass falling
// back from the OpenCL device runs as native code when this allows.
bool nativeCodeEnabled();

// The engine the settings choose, once per process, or why they cannot be
// served; every run then fails with that reason.
const il::Result<PassEngineChoice>& passEngine();

// "element form" or "lane-group form", for people.
const char* kernelFormName(il::opencl_c::KernelForm form);

// Makes the choice now when the settings name the "cal" backend or the
// OpenCL device. A host calls this while it starts (a JVM when it loads the
// library): starting an OpenCL driver briefly replaces signal handlers the
// host may rely on, which is safest before the host's threads are busy.
void choosePassEngineEarly();

// What runs pass programs, for people: "OpenCL device <name>, element
// form", "compiled native code", "IL interpreter", or why nothing can.
std::string passEngineDescription();

}  // namespace brook
