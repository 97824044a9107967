// What the "cal" backend's pass programs really ran on in this process, as
// against what the settings asked for: per pass, the runs on each engine and
// the runs that fell back from the engine chosen first, with the reason the
// first such run gave. A pass's record is made once, when its kernel first
// assembles it; after that a run only adds to relaxed atomic counters, so
// counting costs the call path next to nothing and is safe from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brook {

enum class RanOn { OpenClElements, OpenClLaneGroups, NativeCode, Interpreter };
inline constexpr size_t kEnginesRunOn = 4;

enum class FellBackFrom { OpenClDevice, NativeCode };
inline constexpr size_t kFallbackKinds = 2;

// One pass's counts, as read at one moment.
struct PassUsageCounts {
  std::string pass;  // its name, without trailing blanks
  std::array<uint64_t, kEnginesRunOn> runs{};
  std::array<uint64_t, kFallbackKinds> fallbacks{};
  std::array<std::string, kFallbackKinds> reasons;  // first line of the first reason of each

  uint64_t runsOn(RanOn engine) const { return runs[static_cast<size_t>(engine)]; }
  uint64_t fallbacksFrom(FellBackFrom from) const { return fallbacks[static_cast<size_t>(from)]; }
  const std::string& reasonFrom(FellBackFrom from) const { return reasons[static_cast<size_t>(from)]; }
};

class PassUsage {
 public:
  explicit PassUsage(std::string pass) : pass_(std::move(pass)) {}
  PassUsage(const PassUsage&) = delete;
  PassUsage& operator=(const PassUsage&) = delete;

  void countRun(RanOn engine) { runs_[static_cast<size_t>(engine)].fetch_add(1, std::memory_order_relaxed); }
  // One run that `from` could not serve; the first reason given is kept.
  void countFallback(FellBackFrom from, std::string_view reason);

  PassUsageCounts counts() const;

 private:
  const std::string pass_;
  std::array<std::atomic<uint64_t>, kEnginesRunOn> runs_{};
  std::array<std::atomic<uint64_t>, kFallbackKinds> fallbacks_{};
  // A reason is written once, under the lock, and published by its flag.
  mutable std::mutex reasonLock_;
  std::array<std::atomic<bool>, kFallbackKinds> reasonKept_{};
  std::array<std::string, kFallbackKinds> reasons_;
};

// The record of the pass named `pass`, made on first use and kept for the
// life of the process; passes of the same name share one.
PassUsage& passUsage(std::string_view pass);

// Every pass that has run or fallen back so far, in the order their records
// were made.
std::vector<PassUsageCounts> engineUsage();

// What ran, for people, one pass after another joined by "; ":
// "k1_pass0 on compiled native code (2 runs); k2_pass0 on the IL interpreter
// (2 runs), fell back from compiled native code in 2 runs: <reason>".
// Empty when no pass program has run yet.
std::string describeEngineUsage();

}  // namespace brook
