// OpenCL status codes turned into the backend's own error texts, and owning
// wrappers for OpenCL objects so that every exit path releases them.
#pragma once

#include <string>
#include <utility>

#include "runtime/cal/opencl/cl_api.h"
#include "runtime/il/result.h"

namespace brook::opencl {

// "clBuildProgram failed: CL_BUILD_PROGRAM_FAILURE (-11)"
std::string failureText(const char* call, cl_int status);

// A call's status as the engine's Result: success, or the call's failureText.
inline il::Result<> checked(const char* call, cl_int status) {
  if (status == CL_SUCCESS) return {};
  return il::errorOf(failureText(call, status));
}

// An OpenCL object released through the table when the handle goes.
template <typename T, cl_int (*ClApi::*Release)(T)>
class ClHandle {
 public:
  ClHandle() = default;
  ClHandle(const ClApi* api, T object) : api_(api), object_(object) {}
  ~ClHandle() { reset(); }
  ClHandle(ClHandle&& other) noexcept
      : api_(std::exchange(other.api_, nullptr)), object_(std::exchange(other.object_, nullptr)) {}
  ClHandle& operator=(ClHandle&& other) noexcept {
    if (this != &other) {
      reset();
      api_ = std::exchange(other.api_, nullptr);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ClHandle(const ClHandle&) = delete;
  ClHandle& operator=(const ClHandle&) = delete;

  T get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  void reset() {
    if (object_ != nullptr) (api_->*Release)(object_);
    object_ = nullptr;
  }
  const ClApi* api_ = nullptr;
  T object_ = nullptr;
};

using ContextHandle = ClHandle<cl_context, &ClApi::clReleaseContext>;
using QueueHandle = ClHandle<cl_command_queue, &ClApi::clReleaseCommandQueue>;
using BufferHandle = ClHandle<cl_mem, &ClApi::clReleaseMemObject>;
using ProgramHandle = ClHandle<cl_program, &ClApi::clReleaseProgram>;
using KernelHandle = ClHandle<cl_kernel, &ClApi::clReleaseKernel>;

}  // namespace brook::opencl
