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
#include "runtime/footprint.h"
#include "runtime/kernel_interface.h"
#include "runtime/pending_run.h"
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

  // The same run, except that it may store the domain's elements into
  // `host` (laid out as the output stream, which then keeps its old words
  // there) instead of into the output stream, for a caller that would copy
  // the stream out to `host` next. It does so only where it can show that
  // the run sets no error once it stores its first element (the run
  // reports everything that can fail before it starts: on the "cpu"
  // backend), that the kernel reads no stream it writes (so no element
  // reads another's result), and that a write of the output stream to
  // `host` would succeed. `storesIntoHost` tells whether it did; it is set
  // before the first element is stored, so that a caller who sees an
  // exception leave the run knows whether `host` may hold some. The
  // elements' addresses, and the words the range workers find at them,
  // are then those of `host`.
  void runInto(const ArgumentInfo& info, void* host, bool& storesIntoHost);

  // The run of a producer whose output stream only the next run, its
  // consumer, will read. It is checked and numbered, and its failures are
  // set on the streams, exactly as by run(); but on the "cpu" backend,
  // where a run fails only before it computes anything, its elements are
  // not computed yet: the run is held in `pending` for the consumer's
  // runInto below (or PendingRun::complete). Elsewhere, and when it has
  // nothing to compute, it runs now and `pending` stays empty.
  void runDeferred(const ArgumentInfo& info, PendingRun& pending);

  // runInto for the consumer of `producer`, which reads the producer's
  // output within `footprint`. Where it can (tiledRunFits) the runtime
  // computes the two tile by tile, each tile's part of the producer's
  // output in a buffer that stays in cache and is never stored into the
  // producer's output stream, whose elements in the producer's domain then
  // keep their old words; elsewhere it completes the producer, then runs
  // this one. When this run fails before computing, or has nothing to
  // compute, the producer is dropped uncomputed: nobody reads its output.
  // Afterwards `producer` is no longer pending.
  void runInto(const ArgumentInfo& info, void* host, bool& storesIntoHost, PendingRun& producer,
               const Footprint& footprint);

 private:
  struct Request;
  void runOn(const ArgumentInfo& info, bool& storesIntoHost, const Request& request);

  PerThread<std::vector<RunArgument>> pushed_;
  CpuRangeWorker cpuWorker_ = nullptr;
  std::unique_ptr<CalKernel> cal_;
};

}  // namespace brook
