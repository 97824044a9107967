#include "kernels/launch.h"

#include <array>
#include <memory>

#include "kernels/horizontal_pass.h"
#include "kernels/static_objects.h"
#include "kernels/vertical_pass.h"
#include "runtime/const_impl.h"
#include "runtime/kernel.h"

namespace {

using BackendTable = std::array<const void*, 8>;

// (name, implementation) pairs: no program for "ps30", the descriptor for
// "cal", the range worker for "cpu", then the end of the table.
const void* const* fillBackendTable(BackendTable& table, const brook::KernelDesc& descriptor,
                                    brook::CpuRangeWorker worker) {
  table = {"ps30", nullptr, "cal", &descriptor, "cpu", reinterpret_cast<const void*>(worker),
           nullptr, nullptr};
  return table.data();
}

// Made on the first launch; a creation that throws counts as not made and is
// tried again next time. The local statics also make the creation safe when
// launches race, and are destroyed at unload before the objects of
// static_objects.cc, the one made last first.
brook::Kernel& kernel1Object() {
  static BackendTable table;
  static brook::Kernel kernel(
      fillBackendTable(table, kernels::kernel1Descriptor, &atiGaussianBlur_kernel1_range),
      brook::KERNEL_TYPE_DEFAULT);
  return kernel;
}

brook::Kernel& kernel2Object() {
  static BackendTable table;
  static brook::Kernel kernel(
      fillBackendTable(table, kernels::kernel2Descriptor, &atiGaussianBlur_kernel2_range),
      brook::KERNEL_TYPE_DEFAULT);
  return kernel;
}

// The constants of one launch, deleted in the reverse order of their making
// on every way out.
class LaunchConstants {
 public:
  LaunchConstants() = default;
  LaunchConstants(const LaunchConstants&) = delete;
  LaunchConstants& operator=(const LaunchConstants&) = delete;
  ~LaunchConstants() {
    while (count_ > 0) delete made_[--count_];
  }

  brook::ConstImpl* make(const int32_t* value) {
    made_[count_] = new brook::ConstImpl(value, BR_FORMAT_INT_1, nullptr, 1);
    return made_[count_++];
  }

 private:
  std::array<brook::ConstImpl*, 4> made_{};
  size_t count_ = 0;
};

// Binds one argument of each kind under its index.
struct Binder {
  brook::Kernel& kernel;
  brook::ArgumentInfo& info;
  LaunchConstants& constants;
  uint32_t next = 0;

  void constant(const int32_t* value) {
    brook::ConstImpl* c = constants.make(value);
    info.constants[next++] = c;
    kernel.PushConstant(c);
  }
  void gather(const StreamHandle& stream) {
    info.gathers[next++] = stream.get();
    kernel.PushGatherStream(stream.get());
  }
  void output(const StreamHandle& stream) {
    info.outputs[next++] = stream.get();
    kernel.PushOutput(stream.get());
  }
};

// How a launch asks for its run: plain; with a `host`, where the runtime
// may store the output (storesIntoHost); held for the next launch
// (`deferInto`); or reading a held run's output (`producer`, `footprint`).
struct RunRequest {
  int32_t* host = nullptr;
  bool* storesIntoHost = nullptr;
  brook::PendingRun* deferInto = nullptr;
  brook::PendingRun* producer = nullptr;
  brook::Footprint footprint{};
};

void runWithDomain(brook::Kernel& kernel, brook::ArgumentInfo& info, const brook::KernelInterface& domain,
                   const RunRequest& request) {
  info.domainOffset = domain.offsetWord();
  info.domainSize = domain.sizeWord();
  bool unused = false;
  bool& storesIntoHost = request.storesIntoHost != nullptr ? *request.storesIntoHost : unused;
  if (request.deferInto != nullptr) {
    kernel.runDeferred(info, *request.deferInto);
  } else if (request.producer != nullptr) {
    kernel.runInto(info, request.host, storesIntoHost, *request.producer, request.footprint);
  } else if (request.host != nullptr) {
    kernel.runInto(info, request.host, storesIntoHost);
  } else {
    kernel.run(info);
  }
}

// Leaves no half-bound argument list behind when a launch ends early by an
// exception, so the next launch starts clean.
class ArgumentsGuard {
 public:
  explicit ArgumentsGuard(brook::Kernel& kernel) : kernel_(kernel) {}
  ArgumentsGuard(const ArgumentsGuard&) = delete;
  ArgumentsGuard& operator=(const ArgumentsGuard&) = delete;
  ~ArgumentsGuard() { kernel_.discardArguments(); }

 private:
  brook::Kernel& kernel_;
};

// One launch: constant 0 (radius), gathers 1 and 2, output 3, then the
// remaining constants from index 4, each made just before it is bound; the
// run; then the constants deleted in reverse and the three stream references
// dropped in the order weights, source, output.
template <typename... Constants>
void launch(brook::Kernel& kernel, const brook::KernelInterface& domain, const RunRequest& request, int32_t radius,
            StreamHandle& weights, StreamHandle& source, StreamHandle& output, Constants... constants) {
  {
    ArgumentsGuard guard(kernel);
    LaunchConstants made;
    brook::ArgumentInfo info;
    Binder bind{kernel, info, made};
    bind.constant(&radius);
    bind.gather(weights);
    bind.gather(source);
    bind.output(output);
    (bind.constant(&constants), ...);
    runWithDomain(kernel, info, domain, request);
  }
  weights.reset();
  source.reset();
  output.reset();
}

}  // namespace

brook::KernelInterface& atiGaussianBlur_kernel1_domain() { return kernels::kernel1Domain; }
brook::KernelInterface& atiGaussianBlur_kernel2_domain() { return kernels::kernel2Domain; }

void atiGaussianBlur_kernel1(int32_t radius, StreamHandle weights, StreamHandle source,
                             StreamHandle output, int32_t width) {
  launch(kernel1Object(), kernels::kernel1Domain, {}, radius, weights, source, output, width);
}

void atiGaussianBlur_kernel1(int32_t radius, StreamHandle weights, StreamHandle source, StreamHandle output,
                             int32_t width, brook::PendingRun& pending) {
  RunRequest request;
  request.deferInto = &pending;
  launch(kernel1Object(), kernels::kernel1Domain, request, radius, weights, source, output, width);
}

void atiGaussianBlur_kernel2(int32_t radius, StreamHandle weights, StreamHandle source,
                             StreamHandle output, int32_t height, int32_t fillColor, int32_t mix) {
  launch(kernel2Object(), kernels::kernel2Domain, {}, radius, weights, source, output, height, fillColor, mix);
}

void atiGaussianBlur_kernel2(int32_t radius, StreamHandle weights, StreamHandle source, StreamHandle output,
                             int32_t height, int32_t fillColor, int32_t mix, int32_t* host, bool& storesIntoHost) {
  RunRequest request;
  request.host = host;
  request.storesIntoHost = &storesIntoHost;
  launch(kernel2Object(), kernels::kernel2Domain, request, radius, weights, source, output, height, fillColor, mix);
}

void atiGaussianBlur_kernel2(int32_t radius, StreamHandle weights, StreamHandle source, StreamHandle output,
                             int32_t height, int32_t fillColor, int32_t mix, int32_t* host, bool& storesIntoHost,
                             brook::PendingRun& producer) {
  RunRequest request;
  request.host = host;
  request.storesIntoHost = &storesIntoHost;
  request.producer = &producer;
  request.footprint = atiGaussianBlur_kernel2_footprint(radius);
  launch(kernel2Object(), kernels::kernel2Domain, request, radius, weights, source, output, height, fillColor, mix);
}
