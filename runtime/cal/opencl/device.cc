#include "runtime/cal/opencl/device.h"

#include <memory>
#include <vector>

#include "runtime/cal/opencl/signal_handlers.h"

namespace brook::opencl {
namespace {

std::string platformName(const ClApi& api, cl_platform_id platform) {
  char name[256] = {};
  if (api.clGetPlatformInfo(platform, CL_PLATFORM_NAME, sizeof name - 1, name, nullptr) != CL_SUCCESS) return "?";
  return name;
}

std::string deviceName(const ClApi& api, cl_device_id device) {
  char name[256] = {};
  if (api.clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof name - 1, name, nullptr) != CL_SUCCESS) return "?";
  return name;
}

// Whether `device` can give the engine's results word for word, or why not.
il::Result<> usable(const ClApi& api, cl_device_id device) {
  const auto ask = [&](cl_device_info what, size_t size, void* answer) {
    return checked("clGetDeviceInfo", api.clGetDeviceInfo(device, what, size, answer, nullptr));
  };
  cl_bool available = CL_FALSE, compiler = CL_FALSE;
  cl_device_fp_config fp = 0;
  il::Result<> asked = ask(CL_DEVICE_AVAILABLE, sizeof available, &available);
  if (asked) asked = ask(CL_DEVICE_COMPILER_AVAILABLE, sizeof compiler, &compiler);
  if (asked) asked = ask(CL_DEVICE_SINGLE_FP_CONFIG, sizeof fp, &fp);
  if (!asked) return asked;
  if (!available) return il::errorOf("it is not available");
  if (!compiler) return il::errorOf("it has no OpenCL C compiler");
  // Float add and mul must round to nearest and keep denormals, as the
  // host's do.
  const cl_device_fp_config needed = CL_FP_DENORM | CL_FP_INF_NAN | CL_FP_ROUND_TO_NEAREST;
  if ((fp & needed) != needed) {
    return il::errorOf("its single-precision floats lack denormals, infinities or round-to-nearest");
  }
  return {};
}

// GPUs run work-items as the lanes of their SIMD units; CPU devices
// vectorise across work-items only when a kernel has no loop, so there each
// work-item runs a group of lanes itself.
il::opencl_c::KernelForm kernelFormFor(const ClApi& api, cl_device_id device) {
  cl_device_type type = 0;
  if (api.clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof type, &type, nullptr) != CL_SUCCESS) {
    return il::opencl_c::KernelForm::Element;
  }
  return (type & CL_DEVICE_TYPE_CPU) != 0 ? il::opencl_c::KernelForm::LaneGroup : il::opencl_c::KernelForm::Element;
}

il::Result<std::unique_ptr<Device>> search(DeviceSearch kind) {
  const il::Result<const ClApi*> loaded = openClApi();
  if (!loaded.ok()) return loaded.error();
  const ClApi* api = loaded.value();
  cl_uint platformCount = 0;
  // The loader answers "platform not found" (-1001) when none is installed.
  if (cl_int s = api->clGetPlatformIDs(0, nullptr, &platformCount); s != CL_SUCCESS && s != -1001) {
    return il::errorOf(failureText("clGetPlatformIDs", s));
  }
  if (platformCount == 0) return il::errorOf("no OpenCL platform is installed");
  std::vector<cl_platform_id> platforms(platformCount);
  if (cl_int s = api->clGetPlatformIDs(platformCount, platforms.data(), nullptr); s != CL_SUCCESS) {
    return il::errorOf(failureText("clGetPlatformIDs", s));
  }
  const cl_device_type type = kind == DeviceSearch::GpuOnly ? CL_DEVICE_TYPE_GPU : CL_DEVICE_TYPE_ALL;
  std::string rejected;  // the first device passed over, and why
  for (cl_platform_id platform : platforms) {
    cl_uint count = 0;
    if (api->clGetDeviceIDs(platform, type, 0, nullptr, &count) != CL_SUCCESS || count == 0) continue;
    std::vector<cl_device_id> devices(count);
    if (api->clGetDeviceIDs(platform, type, count, devices.data(), nullptr) != CL_SUCCESS) continue;
    for (cl_device_id id : devices) {
      const std::string name = deviceName(*api, id) + " (" + platformName(*api, platform) + ")";
      if (const il::Result<> fits = usable(*api, id); !fits) {
        if (rejected.empty()) rejected = "the OpenCL device " + name + " cannot be used: " + fits.error().message();
        continue;
      }
      const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                                  reinterpret_cast<cl_context_properties>(platform), 0};
      cl_int status = CL_SUCCESS;
      cl_context context = api->clCreateContext(properties, 1, &id, nullptr, nullptr, &status);
      if (status != CL_SUCCESS) {
        if (rejected.empty()) rejected = "the OpenCL device " + name + ": " + failureText("clCreateContext", status);
        continue;
      }
      auto device = std::make_unique<Device>();
      device->api = api;
      device->id = id;
      device->context = ContextHandle(api, context);
      device->name = name;
      device->form = kernelFormFor(*api, id);
      return device;
    }
  }
  return il::errorOf(!rejected.empty()                ? rejected
                     : kind == DeviceSearch::GpuOnly ? "no OpenCL GPU device is installed"
                                                     : "no OpenCL device is installed");
}

// A search's device, kept with the result that points to it.
struct Found {
  std::unique_ptr<Device> device;
  il::Result<const Device*> result;
};

Found* keep(il::Result<std::unique_ptr<Device>> searched) {
  if (!searched.ok()) return new Found{nullptr, searched.error()};
  std::unique_ptr<Device> device = std::move(searched).value();
  const Device* kept = device.get();
  return new Found{std::move(device), kept};
}

}  // namespace

const il::Result<const Device*>& findDevice(DeviceSearch kind) {
  // Never destroyed: drivers may be gone by the time static destructors run.
  // Loading the drivers may replace the process's signal handlers.
  if (kind == DeviceSearch::GpuOnly) {
    static Found* const gpu = [] {
      const KeptSignalHandlers kept;
      return keep(search(DeviceSearch::GpuOnly));
    }();
    return gpu->result;
  }
  static Found* const any = [] {
    const KeptSignalHandlers kept;
    return keep(search(DeviceSearch::AnyDevice));
  }();
  return any->result;
}

}  // namespace brook::opencl
