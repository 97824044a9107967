/*
 * Opens the system's OpenCL loader and looks up each listed entry point by name, keeping either
 * the complete table or the error text for the rest of the process.
 */
#include "runtime/cal/opencl/cl_api.h"

#include <dlfcn.h>

#include <string>

namespace brook::opencl {
namespace {

constexpr const char* kLoaderName = "libOpenCL.so.1";

il::Result<ClApi> load() {
  // Never closed: drivers keep threads and atexit handlers inside it.
  void* library = dlopen(kLoaderName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    return il::errorOf(std::string("the OpenCL loader ") + kLoaderName + " cannot be opened (" +
                       (error != nullptr ? error : "unknown reason") + ")");
  }
  ClApi api;
// The same list declares the table's fields, so a table that gets returned has no null pointer in
// it.
#define BROOK_CL_ENTRY(name)                                                                  \
  api.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                      \
  if (api.name == nullptr) return il::errorOf(std::string("the OpenCL loader ") + kLoaderName + " lacks " #name);
#include "runtime/cal/opencl/cl_entries.inc"
#undef BROOK_CL_ENTRY
  return api;
}

}  // namespace

il::Result<const ClApi*> openClApi() {
  // A failure is kept too: later calls return the same error without trying the loader again.
  static const il::Result<ClApi> loaded = load();
  if (!loaded.ok()) return loaded.error();
  return &loaded.value();
}

}  // namespace brook::opencl
