// Code generation: the kernel function, and the parts that fill it in.
//
// The generated function runs one group of `lanes` elements in lock step,
// the way the executor runs a batch (kernel_context.h). Control flow walks
// the program and expands calls in place (control_flow.h); ALU instructions
// and sample_resource each have their own part (arithmetic.h, sampling.h);
// all of them read and write registers through registers.h.
#include "runtime/il/jit/codegen.h"

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include <llvm/IR/DerivedTypes.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/Module.h>

#include "runtime/il/jit/arithmetic.h"
#include "runtime/il/jit/compiled_program.h"
#include "runtime/il/jit/control_flow.h"
#include "runtime/il/jit/kernel_context.h"
#include "runtime/il/jit/kernel_signature.h"
#include "runtime/il/jit/registers.h"
#include "runtime/il/jit/sampling.h"
#include "runtime/il/structure.h"

namespace brook::il::jit {

namespace {

// The IR type of a KernelFunction parameter: 32-bit words and pointers to
// them as such; other pointees (Resource) are addressed by byte offsets.
template <typename T>
llvm::Type* irType(llvm::LLVMContext& context) {
  if constexpr (std::is_same_v<T, uint32_t>) {
    return llvm::Type::getInt32Ty(context);
  } else {
    static_assert(std::is_pointer_v<T>, "KernelFunction takes words and pointers");
    if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, uint32_t>) {
      return llvm::Type::getInt32PtrTy(context);
    } else {
      return llvm::Type::getInt8PtrTy(context);
    }
  }
}

template <size_t... P>
llvm::FunctionType* kernelType(llvm::LLVMContext& context, std::index_sequence<P...>) {
  static_assert(std::is_same_v<KernelReturnType, uint32_t>);
  llvm::Type* parameters[] = {irType<std::tuple_element_t<P, KernelParameterTypes>>(context)...};
  return llvm::FunctionType::get(llvm::Type::getInt32Ty(context), parameters, false);
}

// Every pointer parameter points to memory no other parameter reaches, and
// pointers to const are only read.
template <size_t... P>
void addParameterAttributes(llvm::Function& function, std::index_sequence<P...>) {
  const auto describe = [&]<typename T>(unsigned position, std::type_identity<T>) {
    if constexpr (std::is_pointer_v<T>) {
      function.addParamAttr(position, llvm::Attribute::NoAlias);
      if constexpr (std::is_const_v<std::remove_pointer_t<T>>) {
        function.addParamAttr(position, llvm::Attribute::ReadOnly);
      }
    }
  };
  (describe(P, std::type_identity<std::tuple_element_t<P, KernelParameterTypes>>{}), ...);
}

}  // namespace

Result<> generateKernel(const Program& program, uint32_t lanes, uint32_t defaultNaN, bool smallResources,
                        const std::string& name, llvm::Module& module) {
  if (program.code.empty()) return errorOf("the program is empty");
  const Result<StructuredProgram> structured = structure(program, kMaxInlinedInstructions);
  if (!structured.ok()) return structured.error();
  constexpr auto kParameters = std::make_index_sequence<kKernelParameterCount>();
  llvm::Function* function = llvm::Function::Create(kernelType(module.getContext(), kParameters),
                                                    llvm::Function::ExternalLinkage, name, module);
  function->addFnAttr(llvm::Attribute::NoUnwind);
  addParameterAttributes(*function, kParameters);

  KernelContext kernel(*function, lanes);
  Registers registers(kernel, program);
  Arithmetic arithmetic(kernel, registers, defaultNaN);
  Sampling sampling(kernel, registers, smallResources);
  ControlFlow(kernel, program, registers, arithmetic, sampling).emitProgram(structured.value());
  kernel.closeEntry();
  return {};
}

}  // namespace brook::il::jit
