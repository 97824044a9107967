#include "runtime/cal/opencl/cl_api.h"

#include <dlfcn.h>

#include <mutex>

namespace brook::opencl {
namespace {

constexpr const char* kLoaderName = "libOpenCL.so.1";

struct LoadedApi {
  ClApi api;
  bool ok = false;
  std::string why;
};

LoadedApi load() {
  LoadedApi loaded;
  // Never closed: drivers keep threads and atexit handlers inside it.
  void* library = dlopen(kLoaderName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    loaded.why = std::string("the OpenCL loader ") + kLoaderName + " cannot be opened (" +
                 (error != nullptr ? error : "unknown reason") + ")";
    return loaded;
  }
#define BROOK_CL_ENTRY(name)                                                          \
  loaded.api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));       \
  if (loaded.api.name == nullptr) {                                                   \
    loaded.why = std::string("the OpenCL loader ") + kLoaderName + " lacks " #name;    \
    return loaded;                                                                    \
  }
#include "runtime/cal/opencl/cl_entries.inc"
#undef BROOK_CL_ENTRY
  loaded.ok = true;
  return loaded;
}

}  // namespace

il::Result<const ClApi*> openClApi() {
  static const LoadedApi loaded = load();
  if (!loaded.ok) return il::errorOf(loaded.why);
  return &loaded.api;
}

}  // namespace brook::opencl
