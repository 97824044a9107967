// Compiling a program: IR from codegen.cc, LLVM's O2 pipeline for the host
// CPU, then ORC's LLJIT for the machine code. Each CompiledProgram owns its
// own LLJIT instance, so its code lives exactly as long as it does.
//
// The host CPU and its features are detected at run time; the vector width
// follows from them (16 lanes with 512-bit vectors, 8 with AVX, else 4).
// Every program is compiled twice: for any bindings, and for bindings whose
// resources are all small, where texel addressing needs only 32 bits.
// Floating-point contraction stays off so that add and mul round exactly as
// the executor's do.
#include <bit>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <llvm/ADT/StringMap.h>
#include <llvm/ExecutionEngine/Orc/ExecutionUtils.h>
#include <llvm/ExecutionEngine/Orc/JITTargetMachineBuilder.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/ThreadSafeModule.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Passes/OptimizationLevel.h>
#include <llvm/Passes/PassBuilder.h>
#include <llvm/Support/Error.h>
#include <llvm/Support/Host.h>
#include <llvm/Support/TargetSelect.h>
#include <llvm/Support/raw_ostream.h>
#include <llvm/Target/TargetMachine.h>
#include <llvm/Target/TargetOptions.h>

#include "runtime/il/jit/codegen.h"
#include "runtime/il/jit/compiled_program.h"

namespace brook::il::jit {

namespace {

constexpr const char* kGeneralName = "il_program";
constexpr const char* kSmallName = "il_program_small_resources";

class JitCode final : public NativeCode {
 public:
  explicit JitCode(std::unique_ptr<llvm::orc::LLJIT> jit) : jit_(std::move(jit)) {}

 private:
  std::unique_ptr<llvm::orc::LLJIT> jit_;
};

bool initialiseTarget() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    ready = !llvm::InitializeNativeTarget() && !llvm::InitializeNativeTargetAsmPrinter();
  });
  return ready;
}

bool prefersGathers(llvm::StringRef cpu) { return cpu == "znver3" || cpu.startswith("znver4"); }

uint32_t lanesFor(const llvm::StringMap<bool>& features) {
  if (features.lookup("avx512f")) return 16;
  if (features.lookup("avx")) return 8;
  return 4;
}

// The NaN the host's float instructions produce for an invalid operation.
uint32_t hostDefaultNaN() {
  volatile float infinity = std::numeric_limits<float>::infinity();
  return std::bit_cast<uint32_t>(infinity - infinity);
}

void optimise(llvm::Module& module, llvm::TargetMachine& machine) {
  llvm::LoopAnalysisManager loops;
  llvm::FunctionAnalysisManager functions;
  llvm::CGSCCAnalysisManager cgscc;
  llvm::ModuleAnalysisManager modules;
  llvm::PassBuilder builder(&machine);
  builder.registerModuleAnalyses(modules);
  builder.registerCGSCCAnalyses(cgscc);
  builder.registerFunctionAnalyses(functions);
  builder.registerLoopAnalyses(loops);
  builder.crossRegisterProxies(loops, functions, cgscc, modules);
  llvm::ModulePassManager pipeline = builder.buildPerModuleDefaultPipeline(llvm::OptimizationLevel::O2);
  pipeline.run(module, modules);
}

}  // namespace

bool compilerAvailable() { return true; }

Result<std::unique_ptr<CompiledProgram>> compile(const Program& program) {
  if (!initialiseTarget()) return errorOf("LLVM has no native target for this machine");

  llvm::Expected<llvm::orc::JITTargetMachineBuilder> detected = llvm::orc::JITTargetMachineBuilder::detectHost();
  if (!detected) return errorOf("cannot describe the host: " + llvm::toString(detected.takeError()));
  llvm::orc::JITTargetMachineBuilder machineBuilder = std::move(*detected);
  machineBuilder.setCodeGenOptLevel(llvm::CodeGenOpt::Aggressive);
  machineBuilder.getOptions().AllowFPOpFusion = llvm::FPOpFusion::Strict;
  llvm::StringMap<bool> features;
  llvm::sys::getHostCPUFeatures(features);
  const uint32_t lanes = lanesFor(features);
  // LLVM scalarises vector gathers unless the CPU is tuned for them; on the
  // CPUs LLVM calls znver3 and znver4 the gather instructions are faster for
  // sample_resource (measured on the blur's pass programs).
  if (features.lookup("avx2") && prefersGathers(llvm::sys::getHostCPUName())) {
    machineBuilder.addFeatures({"+fast-gather"});
  }

  llvm::Expected<std::unique_ptr<llvm::TargetMachine>> machine = machineBuilder.createTargetMachine();
  if (!machine) return errorOf("no target machine: " + llvm::toString(machine.takeError()));

  auto context = std::make_unique<llvm::LLVMContext>();
  auto module = std::make_unique<llvm::Module>("il", *context);
  module->setDataLayout((*machine)->createDataLayout());
  module->setTargetTriple((*machine)->getTargetTriple().str());
  for (const bool small : {false, true}) {
    if (auto status = generateKernel(program, lanes, hostDefaultNaN(), small, small ? kSmallName : kGeneralName,
                                     *module);
        !status) {
      return status.error();
    }
  }
  std::string broken;
  llvm::raw_string_ostream brokenStream(broken);
  if (llvm::verifyModule(*module, &brokenStream)) return errorOf("generated code is invalid: " + brokenStream.str());
  optimise(*module, **machine);

  const llvm::DataLayout layout = module->getDataLayout();
  llvm::Expected<std::unique_ptr<llvm::orc::LLJIT>> jit =
      llvm::orc::LLJITBuilder().setJITTargetMachineBuilder(std::move(machineBuilder)).create();
  if (!jit) return errorOf("cannot start the JIT: " + llvm::toString(jit.takeError()));
  // Code generation may call back into the C library (memset, memcpy).
  auto libraries = llvm::orc::DynamicLibrarySearchGenerator::GetForCurrentProcess(layout.getGlobalPrefix());
  if (!libraries) return errorOf("cannot search the process: " + llvm::toString(libraries.takeError()));
  (*jit)->getMainJITDylib().addGenerator(std::move(*libraries));
  if (llvm::Error error = (*jit)->addIRModule(llvm::orc::ThreadSafeModule(std::move(module), std::move(context)))) {
    return errorOf("cannot add the module: " + llvm::toString(std::move(error)));
  }
  KernelFunction functions[2] = {};
  for (const bool small : {false, true}) {
    llvm::Expected<llvm::JITEvaluatedSymbol> symbol = (*jit)->lookup(small ? kSmallName : kGeneralName);
    if (!symbol) return errorOf("cannot generate code: " + llvm::toString(symbol.takeError()));
    functions[small] = reinterpret_cast<KernelFunction>(static_cast<uintptr_t>(symbol->getAddress()));
  }
  return std::make_unique<CompiledProgram>(program, std::make_unique<JitCode>(std::move(*jit)), functions[0],
                                           functions[1], lanes);
}

}  // namespace brook::il::jit
