// Translation of a validated IL program into LLVM IR: one function of the
// KernelFunction signature (kernel_signature.h) that runs `lanes` elements
// as vectors of `lanes` 32-bit values.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/il/program.h"
#include "runtime/il/result.h"

namespace llvm {
class Module;
}

namespace brook::il::jit {

// Adds the function `name` to `module`, or returns why the program cannot
// be compiled (the module is then left without the function). `defaultNaN`
// is what the host's float add gives for an invalid operation such as
// inf - inf. With `smallResources` the function may assume that every
// resource bound is small (isSmallResource): texel indices then fit 32 bits.
Result<> generateKernel(const Program& program, uint32_t lanes, uint32_t defaultNaN, bool smallResources,
                        const std::string& name, llvm::Module& module);

}  // namespace brook::il::jit
