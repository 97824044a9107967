/*
 * Builds the error text for an OpenCL call from the call's name, the status's symbolic name and
 * its number.
 */
#include "runtime/cal/opencl/cl_status.h"

namespace brook::opencl {
namespace {

// What the loader returns when no platform is installed (an extension code).
constexpr cl_int kPlatformNotFound = -1001;

// Each case returns a string literal, so the pointer stays valid for good and the caller frees
// nothing.
const char* statusName(cl_int status) {
  switch (status) {
    case CL_DEVICE_NOT_FOUND: return "CL_DEVICE_NOT_FOUND";
    case CL_DEVICE_NOT_AVAILABLE: return "CL_DEVICE_NOT_AVAILABLE";
    case CL_COMPILER_NOT_AVAILABLE: return "CL_COMPILER_NOT_AVAILABLE";
    case CL_MEM_OBJECT_ALLOCATION_FAILURE: return "CL_MEM_OBJECT_ALLOCATION_FAILURE";
    case CL_OUT_OF_RESOURCES: return "CL_OUT_OF_RESOURCES";
    case CL_OUT_OF_HOST_MEMORY: return "CL_OUT_OF_HOST_MEMORY";
    case CL_BUILD_PROGRAM_FAILURE: return "CL_BUILD_PROGRAM_FAILURE";
    case CL_MAP_FAILURE: return "CL_MAP_FAILURE";
    case CL_INVALID_VALUE: return "CL_INVALID_VALUE";
    case CL_INVALID_PLATFORM: return "CL_INVALID_PLATFORM";
    case CL_INVALID_DEVICE: return "CL_INVALID_DEVICE";
    case CL_INVALID_CONTEXT: return "CL_INVALID_CONTEXT";
    case CL_INVALID_COMMAND_QUEUE: return "CL_INVALID_COMMAND_QUEUE";
    case CL_INVALID_HOST_PTR: return "CL_INVALID_HOST_PTR";
    case CL_INVALID_MEM_OBJECT: return "CL_INVALID_MEM_OBJECT";
    case CL_INVALID_BUFFER_SIZE: return "CL_INVALID_BUFFER_SIZE";
    case CL_INVALID_PROGRAM: return "CL_INVALID_PROGRAM";
    case CL_INVALID_PROGRAM_EXECUTABLE: return "CL_INVALID_PROGRAM_EXECUTABLE";
    case CL_INVALID_KERNEL_NAME: return "CL_INVALID_KERNEL_NAME";
    case CL_INVALID_KERNEL: return "CL_INVALID_KERNEL";
    case CL_INVALID_ARG_INDEX: return "CL_INVALID_ARG_INDEX";
    case CL_INVALID_ARG_VALUE: return "CL_INVALID_ARG_VALUE";
    case CL_INVALID_ARG_SIZE: return "CL_INVALID_ARG_SIZE";
    case CL_INVALID_KERNEL_ARGS: return "CL_INVALID_KERNEL_ARGS";
    case CL_INVALID_WORK_DIMENSION: return "CL_INVALID_WORK_DIMENSION";
    case CL_INVALID_WORK_GROUP_SIZE: return "CL_INVALID_WORK_GROUP_SIZE";
    case CL_INVALID_GLOBAL_WORK_SIZE: return "CL_INVALID_GLOBAL_WORK_SIZE";
    case CL_INVALID_OPERATION: return "CL_INVALID_OPERATION";
    case CL_INVALID_BUILD_OPTIONS: return "CL_INVALID_BUILD_OPTIONS";
    // The device search accepts this code from its first clGetPlatformIDs call and reports that no
    // platform is installed, so the name appears only when another call returns it.
    case kPlatformNotFound: return "CL_PLATFORM_NOT_FOUND_KHR";
    // Codes not listed above share this text; the number that failureText() appends still tells
    // them apart, as in "an OpenCL error (-9999)".
    default: return "an OpenCL error";
  }
}

}  // namespace

// Meant for failures only: CL_SUCCESS has no case above and would read "failed: an OpenCL error
// (0)", so callers test the status first. `call` must not be null, as it is made into a
// std::string. For example, "clCreateBuffer" with -61 gives "clCreateBuffer failed:
// CL_INVALID_BUFFER_SIZE (-61)".
std::string failureText(const char* call, cl_int status) {
  return std::string(call) + " failed: " + statusName(status) + " (" + std::to_string(status) + ")";
}

}  // namespace brook::opencl
