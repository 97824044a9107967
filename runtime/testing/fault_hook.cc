/*
 * Decides which creations, reads, writes and runs fail, by counting them from the moment a plan is
 * armed. For each stream injectedCreationFault() must come before noteStreamCreated(): the first
 * advances the count, the second files it under the stream's serial, and later queries look it up
 * there. One mutex guards the plan, the counts and the positions. The live-stream count and the
 * any-device flag are separate atomics that arming does not reset.
 */
#include "runtime/testing/fault_hook.h"

#ifdef BROOK_FAULT_INJECTION

#include <atomic>
#include <mutex>
#include <new>
#include <unordered_map>

#include "runtime/run_plan.h"
#include "runtime/stream_impl.h"

namespace brook::testing {
namespace {

struct HookState {
  std::mutex lock;
  bool armed = false;
  FaultPlan plan;
  uint32_t creations = 0;
  uint32_t runs = 0;
  // Creation position of each stream made since arming, by serial.
  std::unordered_map<uint64_t, uint32_t> positionOf;
};

HookState& state() {
  static HookState* s = new HookState;  // never destroyed: used during static teardown
  return *s;
}

std::atomic<int64_t> liveStreams{0};
std::atomic<bool> autoAnyDevice{false};

// The caller holds `s.lock`. The result is 0 for a stream not recorded since arming.
uint32_t positionLocked(HookState& s, const StreamImpl& stream) {
  const auto it = s.positionOf.find(stream.serial());
  return it == s.positionOf.end() ? 0 : it->second;
}

}  // namespace

void armFaults(const FaultPlan& plan) {
  HookState& s = state();
  std::lock_guard guard(s.lock);
  s.armed = true;
  s.plan = plan;
  s.creations = 0;
  s.runs = 0;
  // Streams from before this arming lose their positions, so the new plan cannot hit them.
  s.positionOf.clear();
}

void disarmFaults() {
  HookState& s = state();
  std::lock_guard guard(s.lock);
  s.armed = false;
  s.positionOf.clear();
}

int64_t liveStreamCount() { return liveStreams.load(); }

bool injectedCreationFault() {
  HookState& s = state();
  std::lock_guard guard(s.lock);
  if (!s.armed) return false;
  // A creation made to fail uses up a number too: with failCreation 2, the next stream after the
  // failure has position 3.
  ++s.creations;
  return s.creations == s.plan.failCreation;
}

void noteStreamCreated(StreamImpl& stream) {
  // Counted whether or not a plan is armed, to balance noteStreamDestroyed().
  liveStreams.fetch_add(1);
  HookState& s = state();
  std::lock_guard guard(s.lock);
  if (s.armed) s.positionOf[stream.serial()] = s.creations;
}

void noteStreamDestroyed() { liveStreams.fetch_sub(1); }

bool injectedReadFault(const StreamImpl& stream) {
  HookState& s = state();
  std::lock_guard guard(s.lock);
  // Without the test for 0, a plan with no read fault would match every stream that has no
  // position.
  return s.armed && s.plan.failReadOf != 0 && positionLocked(s, stream) == s.plan.failReadOf;
}

bool injectedWriteFault(const StreamImpl& stream) {
  HookState& s = state();
  std::lock_guard guard(s.lock);
  return s.armed && s.plan.failWriteOf != 0 && positionLocked(s, stream) == s.plan.failWriteOf;
}

bool injectedRunFault(const RunPlan& plan) {
  HookState& s = state();
  std::lock_guard guard(s.lock);
  if (!s.armed) return false;
  ++s.runs;
  // Thrown before any stream is given an error; the guard releases the lock on the way out.
  if (s.runs == s.plan.outOfMemoryInRun) throw std::bad_alloc();
  if (s.runs != s.plan.failRun) return false;
  for (const RunArgument& a : plan.arguments) {
    if (a.kind == RunArgument::Kind::Constant || a.stream == nullptr) continue;
    const uint32_t position = positionLocked(s, *a.stream);
    if (position != 0 && (position == s.plan.failRunOn || position == s.plan.failRunAlsoOn)) {
      // Runs with the lock held, which works because fail() does not call back into the hook.
      a.stream->fail(BR_ERROR_KERNEL, "Kernel Run : injected run fault\n");
    }
  }
  // The run fails even when no argument matched and so no stream carries an error.
  return true;
}

bool injectedCompileFault() {
  HookState& s = state();
  std::lock_guard guard(s.lock);
  return s.armed && s.plan.failCompiles;
}

bool injectedDeviceBuildFault() {
  HookState& s = state();
  std::lock_guard guard(s.lock);
  return s.armed && s.plan.failDeviceBuilds;
}

void letAutoTakeAnyDevice() { autoAnyDevice.store(true); }

bool autoTakesAnyDevice() { return autoAnyDevice.load(); }

}  // namespace brook::testing

#endif
