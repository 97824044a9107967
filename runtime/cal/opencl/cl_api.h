// The OpenCL entry points the "cal" backend uses, found at run time in the
// system's OpenCL loader (libOpenCL.so.1), so that the library loads and
// runs on machines without OpenCL. Nothing else in the library calls OpenCL
// directly; everything goes through this table.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <string>

#include "runtime/il/result.h"

namespace brook::opencl {

struct ClApi {
#define BROOK_CL_ENTRY(name) decltype(&::name) name = nullptr;
#include "runtime/cal/opencl/cl_entries.inc"
#undef BROOK_CL_ENTRY
};

// The table, filled once per process, or why there is none: the loader or
// one of the entry points is missing.
il::Result<const ClApi*> openClApi();

}  // namespace brook::opencl
