// A small kernel of the tests' own for exercising runs: each output element
// becomes a word made of its position, a constant and a gathered element.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "runtime/const_impl.h"
#include "runtime/cpu/cpu_kernel_context.h"
#include "runtime/cpu/indexof.h"
#include "runtime/kernel.h"
#include "runtime/runtime.h"
#include "runtime/stream_impl.h"

namespace runtimetest {

inline std::atomic<int64_t> workerCalls{0};

// Arguments: 0 constant, 1 gather stream (2-D, same shape as the output), 2 output.
inline void positionWorker(const brook::CpuKernelContext& context, void** arguments, int32_t first,
                           int32_t end) {
  workerCalls.fetch_add(1);
  const int32_t constant = *static_cast<const int32_t*>(arguments[0]);
  const auto& gather = *static_cast<const brook::GatherView*>(arguments[1]);
  for (int32_t i = first; i < end; ++i) {
    if (!context.isInDomain(i)) continue;
    auto* out = static_cast<uint32_t*>(context.outputAddress(arguments[2], i));
    const brook::vec<float, 4> p = __indexof(out);
    const auto x = static_cast<int32_t>(p[0]);
    const auto y = static_cast<int32_t>(p[1]);
    const auto* data = static_cast<const uint32_t*>(gather.data);
    *out = static_cast<uint32_t>(x * 1000 + y + constant) ^ data[y * gather.dimExtents[1] + x];
  }
}

struct OwnedStream {
  brook::StreamImpl* stream;
  OwnedStream(uint32_t columns, uint32_t rows) {
    const uint32_t extents[] = {columns, rows};
    const BRformat format = BR_FORMAT_INT_1;
    stream = brook::Runtime::getInstance()->createStreamImpl(2, extents, &format, 1);
    stream->ref();
  }
  ~OwnedStream() { stream->unref(); }
  OwnedStream(const OwnedStream&) = delete;
  OwnedStream& operator=(const OwnedStream&) = delete;
  std::vector<uint32_t> contents() const {
    return {stream->data(), stream->data() + stream->elementCount()};
  }
  void fill(uint32_t value) {
    for (size_t i = 0; i < stream->elementCount(); ++i) stream->data()[i] = value;
  }
};

inline const void* const* positionTable() {
  static const void* table[] = {"ps30", nullptr, "cpu", reinterpret_cast<const void*>(&positionWorker),
                                nullptr, nullptr};
  return table;
}

// Pushes (constant, gather, output) with a matching record and runs over
// the given domain.
// With `host`, through Kernel::runInto, whose answer is returned.
inline bool runPosition(brook::Kernel& kernel, int32_t constantValue, brook::StreamImpl* gather,
                        brook::StreamImpl* output, uint4 offset, uint4 size, uint32_t* host = nullptr) {
  brook::ConstImpl constant(&constantValue, BR_FORMAT_INT_1, nullptr, 1);
  brook::ArgumentInfo info;
  info.constants[0] = &constant;
  info.gathers[1] = gather;
  info.outputs[2] = output;
  kernel.PushConstant(&constant);
  kernel.PushGatherStream(gather);
  kernel.PushOutput(output);
  info.domainOffset = &offset;
  info.domainSize = &size;
  bool storesIntoHost = false;
  if (host == nullptr) {
    kernel.run(info);
  } else {
    kernel.runInto(info, host, storesIntoHost);
  }
  return storesIntoHost;
}

}  // namespace runtimetest
