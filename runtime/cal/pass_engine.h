// Which engine runs the "cal" backend's pass programs, decided once per
// process from the BROOK_CAL_DEVICE setting (and BROOK_CAL_JIT).
#pragma once

#include <string>

#include "runtime/cal/opencl/device.h"

namespace brook {

enum class PassEngine {
  OpenCl,    // translated to OpenCL C and run on `device`
  Native,    // compiled to native code, or the executor where that fails
  Executor,  // the IL executor
};

struct PassEngineChoice {
  PassEngine engine = PassEngine::Executor;
  const opencl::Device* device = nullptr;  // for PassEngine::OpenCl
  // Chosen by "auto": a pass the device cannot build or run falls back to
  // the native form without an error.
  bool fallsBack = false;
  std::string error;  // the setting cannot be served; every run fails with it
};

const PassEngineChoice& passEngine();

// Makes the choice now when the settings name the "cal" backend or the
// OpenCL device. A host calls this while it starts (a JVM when it loads the
// library): starting an OpenCL driver briefly replaces signal handlers the
// host may rely on, which is safest before the host's threads are busy.
void choosePassEngineEarly();

// What runs pass programs, for people: "OpenCL device <name>", "compiled
// native code", "IL interpreter", or why nothing can.
std::string passEngineDescription();

}  // namespace brook
