// A kernel object: the backend table of a kernel, its pushed arguments, and
// the run that dispatches to the backend the runtime has chosen. One object
// serves every thread: the backend table and the "cal" programs are only read
// after they are made, and the pushed arguments are kept per thread, so runs
// on different threads go on at the same time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/cpu/cpu_kernel_context.h"
#include "runtime/kernel_interface.h"
#include "runtime/per_thread.h"
#include "runtime/run_plan.h"

namespace brook {

class KernelDesc;
class CalKernel;

enum KernelType : int32_t {
  KERNEL_TYPE_DEFAULT = 0,
};

class Kernel {
 public:
  // `backendTable` is a list of (name, implementation) pointer pairs ended by
  // a null name: "cpu" pairs with a CpuRangeWorker, "cal" with a KernelDesc;
  // other names, and null implementations, are ignored.
  Kernel(const void* const* backendTable, KernelType type);
  ~Kernel();
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // Arguments of the calling thread's next run, one per call, in argument
  // index order.
  void PushConstant(ConstImpl* constant);
  void PushGatherStream(StreamImpl* stream);
  void PushOutput(StreamImpl* stream);
  // Forgets the arguments pushed since the last run, for a launch that is
  // abandoned before its run.
  void discardArguments() { std::vector<RunArgument>().swap(pushed_.local()); }

  // Runs the kernel over the record's domain with the arguments the calling
  // thread pushed since its previous run, on the runtime's backend, and
  // returns when every output element inside the domain is stored. Failures
  // are set on the streams.
  void run(const ArgumentInfo& info);

 private:
  PerThread<std::vector<RunArgument>> pushed_;
  CpuRangeWorker cpuWorker_ = nullptr;
  std::unique_ptr<CalKernel> cal_;
};

}  // namespace brook
