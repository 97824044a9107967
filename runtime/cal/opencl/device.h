// The OpenCL device the "cal" backend runs on, found once per process: the
// loader, the device and one context for it. Every run makes its own queue
// and buffers in that context; runs take turns on the device (runLock).
#pragma once

#include <mutex>
#include <string>

#include "runtime/cal/opencl/cl_api.h"
#include "runtime/cal/opencl/cl_status.h"
#include "runtime/il/result.h"
#include "runtime/il/opencl_c/translator.h"

namespace brook::opencl {

enum class DeviceSearch {
  GpuOnly,    // the first GPU of any platform
  AnyDevice,  // the first device of any type
};

struct Device {
  const ClApi* api = nullptr;
  cl_device_id id = nullptr;
  ContextHandle context;
  std::string name;  // "pthread-... (platform name)"
  // The kernel form that suits the device's type (BROOK_CAL_KERNEL_FORM may
  // force another).
  il::opencl_c::KernelForm form = il::opencl_c::KernelForm::Element;
  // Held from a run's first enqueue to its last: pocl's bookkeeping of the
  // code it prepares for a kernel is not safe for runs of one program from
  // several threads at once (it fails an assertion), and each run already
  // spreads over all of the device's compute units.
  mutable std::mutex runLock;
};

// The device for `search`, looked up once per kind of search, or why there
// is none.
const il::Result<const Device*>& findDevice(DeviceSearch search);

}  // namespace brook::opencl
