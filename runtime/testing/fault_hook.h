// Test-only fault injection. In the shipped runtime every query below is a
// constant "no fault" and the arming functions do not exist; the testing
// build of the runtime (BROOK_FAULT_INJECTION) lets tests make stream
// creation, reads, writes and runs fail on chosen streams, and the "cal"
// backend's engines fail so that it falls back.
#pragma once

// The runtime's sources that do not call the hook are compiled once for the
// shipped and the testing runtime; calling it from one of them would bind it
// to the shipped form in both.
#ifdef BROOK_VARIANT_FREE_UNIT
#error "this source calls the fault hook: list it with the hooked sources in runtime/CMakeLists.txt"
#endif

#include <cstdint>

#include "runtime/brook_types.h"

namespace brook {

class StreamImpl;
struct RunPlan;

namespace testing {

#ifdef BROOK_FAULT_INJECTION

// What to break. Streams are named by their position among the streams
// created since the plan was armed (1 = the first created after arming).
struct FaultPlan {
  uint32_t failCreation = 0;  // make this creation return null (0: none)
  uint32_t failReadOf = 0;    // make the read of this stream fail
  uint32_t failWriteOf = 0;   // make the write of this stream fail
  uint32_t failRun = 0;       // make this run (1 = first run after arming) fail ...
  uint32_t failRunOn = 0;     // ... by setting an error on this stream
  uint32_t failRunAlsoOn = 0; // ... and optionally on this one too
  uint32_t outOfMemoryInRun = 0;  // make this run throw std::bad_alloc, as when memory runs out
  // While armed, the "cal" backend's passes act as if compiling them to
  // native code had failed (those compiled already as well) ...
  bool failCompiles = false;
  // ... or as if their OpenCL C did not build on the device.
  bool failDeviceBuilds = false;
};

// Makes the "auto" device setting take any OpenCL device, as it takes a GPU,
// when called before the "cal" backend first chooses its engine: this is how
// tests see its fallbacks on a machine whose only device is a CPU device.
void letAutoTakeAnyDevice();

void armFaults(const FaultPlan& plan);
void disarmFaults();

// Streams alive right now (created and not yet destroyed).
int64_t liveStreamCount();

// Hooks called by the runtime.
bool injectedCreationFault();
void noteStreamCreated(StreamImpl& stream);
void noteStreamDestroyed();
bool injectedReadFault(const StreamImpl& stream);
bool injectedWriteFault(const StreamImpl& stream);
// Returns true when this run must fail; the hook has then set the errors.
// Throws std::bad_alloc for a run chosen to run out of memory.
bool injectedRunFault(const RunPlan& plan);
bool injectedCompileFault();
bool injectedDeviceBuildFault();
bool autoTakesAnyDevice();

#else

inline bool injectedCreationFault() { return false; }
inline void noteStreamCreated(StreamImpl&) {}
inline void noteStreamDestroyed() {}
inline bool injectedReadFault(const StreamImpl&) { return false; }
inline bool injectedWriteFault(const StreamImpl&) { return false; }
inline bool injectedRunFault(const RunPlan&) { return false; }
inline bool injectedCompileFault() { return false; }
inline bool injectedDeviceBuildFault() { return false; }
inline bool autoTakesAnyDevice() { return false; }

#endif

}  // namespace testing
}  // namespace brook
