#include "runtime/kernel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/cal/cal_kernel.h"
#include "runtime/const_impl.h"
#include "runtime/cpu/cpu_backend.h"
#include "runtime/cpu/tiled_runs.h"
#include "runtime/kernel_desc.h"
#include "runtime/runtime.h"
#include "runtime/stream_impl.h"
#include "runtime/testing/fault_hook.h"

namespace brook {
namespace {

// Builds the plan of one run from the pushed arguments and the record, or
// reports on the streams why the run cannot be made. Returns false when
// nothing is to run.
bool planRun(std::vector<RunArgument> arguments, const ArgumentInfo& info, RunPlan& plan) {
  plan.arguments = std::move(arguments);

  bool recordMatches = true;
  size_t constants = 0, gathers = 0, outputs = 0;
  bool streamsPresent = true, constantsValid = true;
  for (uint32_t index = 0; index < plan.arguments.size(); ++index) {
    const RunArgument& a = plan.arguments[index];
    switch (a.kind) {
      case RunArgument::Kind::Constant: {
        ++constants;
        const auto it = info.constants.find(index);
        recordMatches &= it != info.constants.end() && it->second == a.constant;
        constantsValid &= a.constant != nullptr && a.constant->valid();
        break;
      }
      case RunArgument::Kind::Gather: {
        ++gathers;
        const auto it = info.gathers.find(index);
        recordMatches &= it != info.gathers.end() && it->second == a.stream;
        streamsPresent &= a.stream != nullptr;
        break;
      }
      case RunArgument::Kind::Output: {
        ++outputs;
        const auto it = info.outputs.find(index);
        recordMatches &= it != info.outputs.end() && it->second == a.stream;
        streamsPresent &= a.stream != nullptr;
        plan.outputArgument = index;
        plan.output = a.stream;
        break;
      }
    }
  }
  recordMatches &= constants == info.constants.size() && gathers == info.gathers.size() &&
                   outputs == info.outputs.size();

  if (!streamsPresent) {
    plan.failAll(BR_ERROR_INVALID_PARAMETER, "Kernel Run : a stream argument is null\n");
    return false;
  }
  if (outputs != 1) {
    plan.failAll(BR_ERROR_KERNEL, "Kernel Run : a kernel needs exactly one output stream\n");
    return false;
  }
  if (!recordMatches) {
    plan.failAll(BR_ERROR_KERNEL,
                 "Kernel Run : the argument record does not match the pushed arguments\n");
    return false;
  }
  if (!constantsValid) {
    plan.failAll(BR_ERROR_KERNEL, "Kernel Run : a constant is not a single 32-bit integer\n");
    return false;
  }
  if (info.domainOffset == nullptr || info.domainSize == nullptr) {
    plan.failAll(BR_ERROR_DOMAIN, "Kernel Run : the run has no domain\n");
    return false;
  }
  return true;
}

// Checks the domain against the output stream. False when nothing is to run:
// an empty domain (not an error) or one outside the stream (an error on it).
bool placeDomain(const ArgumentInfo& info, RunPlan& plan) {
  const uint4 offset = *info.domainOffset;
  const uint4 size = *info.domainSize;
  if (size.x == 0 || size.y == 0) return false;
  const uint64_t columns = plan.output->extent(0);
  const uint64_t rows = plan.output->extent(1);
  if (uint64_t{offset.x} + size.x > columns || uint64_t{offset.y} + size.y > rows) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Kernel Run : domain at (%u, %u) of %u x %u elements does not fit in the output "
                  "stream of %llu x %llu elements\n",
                  offset.x, offset.y, size.x, size.y, static_cast<unsigned long long>(columns),
                  static_cast<unsigned long long>(rows));
    plan.output->fail(BR_ERROR_DOMAIN, text);
    return false;
  }
  plan.domain = {offset.x, offset.y, size.x, size.y};
  return true;
}

// Whether one of the run's gather streams is its output stream.
bool readsItsOutput(const RunPlan& plan) {
  for (const RunArgument& a : plan.arguments) {
    if (a.kind == RunArgument::Kind::Gather && a.stream == plan.output) return true;
  }
  return false;
}

}  // namespace

void RunPlan::failAll(int32_t code, const char* text) const {
  for (const RunArgument& a : arguments) {
    if (a.kind != RunArgument::Kind::Constant && a.stream != nullptr) {
      a.stream->fail(static_cast<BRerror>(code), text);
    }
  }
}

Kernel::Kernel(const void* const* backendTable, KernelType /*type*/) {
  if (backendTable == nullptr) return;
  for (const void* const* entry = backendTable; entry[0] != nullptr; entry += 2) {
    const char* name = static_cast<const char*>(entry[0]);
    if (entry[1] == nullptr) continue;
    if (std::strcmp(name, "cpu") == 0) {
      cpuWorker_ = reinterpret_cast<CpuRangeWorker>(const_cast<void*>(entry[1]));
    } else if (std::strcmp(name, "cal") == 0) {
      cal_ = std::make_unique<CalKernel>(*static_cast<const KernelDesc*>(entry[1]));
    }
  }
}

Kernel::~Kernel() = default;

void Kernel::PushConstant(ConstImpl* constant) {
  pushed_.local().push_back({RunArgument::Kind::Constant, constant, nullptr});
}

void Kernel::PushGatherStream(StreamImpl* stream) {
  pushed_.local().push_back({RunArgument::Kind::Gather, nullptr, stream});
}

void Kernel::PushOutput(StreamImpl* stream) {
  pushed_.local().push_back({RunArgument::Kind::Output, nullptr, stream});
}

// What a run is asked to do beside the plain run.
struct Kernel::Request {
  void* host = nullptr;              // may store into this instead of the output stream
  PendingRun* deferInto = nullptr;   // hold the run there instead of computing it
  PendingRun* producer = nullptr;    // the held run whose output this one reads ...
  const Footprint* footprint = nullptr;  // ... there
};

void Kernel::run(const ArgumentInfo& info) {
  bool storesIntoHost = false;
  runOn(info, storesIntoHost, {});
}

void Kernel::runInto(const ArgumentInfo& info, void* host, bool& storesIntoHost) {
  runOn(info, storesIntoHost, {host});
}

void Kernel::runDeferred(const ArgumentInfo& info, PendingRun& pending) {
  pending.clear();
  bool storesIntoHost = false;
  runOn(info, storesIntoHost, {nullptr, &pending});
}

void Kernel::runInto(const ArgumentInfo& info, void* host, bool& storesIntoHost, PendingRun& producer,
                     const Footprint& footprint) {
  // Whatever happens below, the producer is settled by the time this returns.
  struct Settle {
    PendingRun& run;
    ~Settle() { run.clear(); }
  } settle{producer};
  runOn(info, storesIntoHost, {host, nullptr, &producer, &footprint});
}

// A run that stores into `host` instead of its output stream, when that is
// asked for and nothing the caller could see tells the two apart; that is
// held for later, or computed together with the held run whose output it
// reads, when asked for and the backend allows it.
void Kernel::runOn(const ArgumentInfo& info, bool& storesIntoHost, const Request& request) {
  storesIntoHost = false;
  RunPlan plan;
  if (!planRun(std::exchange(pushed_.local(), {}), info, plan)) return;

  if (testing::injectedRunFault(plan)) return;

  Runtime& runtime = *Runtime::getInstance();
  const Backend backend = runtime.backend();
  if (backend == Backend::Invalid) {
    const std::string text = "Kernel Run : " + backendError(runtime.settings()) + "\n";
    plan.failAll(BR_ERROR_BACKEND, text.c_str());
    return;
  }
  if (!placeDomain(info, plan)) return;

  PendingRun* const producer = request.producer != nullptr && request.producer->pending() ? request.producer : nullptr;
  if (backend == Backend::Cpu) {
    if (cpuWorker_ == nullptr) {
      plan.failAll(BR_ERROR_BACKEND, "Kernel Run : the kernel has no \"cpu\" implementation\n");
      return;
    }
    // Every failure the "cpu" backend reports is behind us: from here on
    // the run stores every element of the domain or ends by an exception.
    // So a run held now reports, when it is computed later, nothing that
    // it would not have reported now.
    if (request.deferInto != nullptr) {
      request.deferInto->hold(cpuWorker_, std::move(plan));
      return;
    }
    const bool intoHost = request.host != nullptr && !readsItsOutput(plan) && plan.output->writableTo(request.host);
    auto* const base = intoHost ? static_cast<uint32_t*>(request.host) : nullptr;
    if (producer != nullptr && tiledRunFits(producer->plan(), plan, *request.footprint, base)) {
      storesIntoHost = intoHost;
      runTiledOnCpu(producer->worker(), producer->plan(), cpuWorker_, plan, *request.footprint, base);
      return;
    }
    if (producer != nullptr) producer->complete();
    storesIntoHost = intoHost;
    runOnCpu(cpuWorker_, plan, base);
    return;
  }
  // The "cal" backend can fail while it runs (an element over its budget),
  // so its output always goes to the stream, and it holds no run for later.
  if (!cal_) {
    plan.failAll(BR_ERROR_BACKEND, "Kernel Run : the kernel has no \"cal\" implementation\n");
    return;
  }
  if (producer != nullptr) producer->complete();
  cal_->run(plan, runtime.maxRowLength());
}

}  // namespace brook
