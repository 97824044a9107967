/*
 * Counts, per pass name, which engines ran the pass and how often it fell back from one, and turns
 * the counts into text. passUsage() finds or creates a record under the registry lock; the
 * counting itself uses atomics, so runs need not take that lock. engineUsage() takes a snapshot of
 * the records that have counted something, and describeEngineUsage() joins their descriptions.
 */
#include "runtime/cal/engine_usage.h"

#include <deque>
#include <map>

#include "runtime/cal/pass_engine.h"

namespace brook {
namespace {

// The map points into the deque, so records must not be removed while their names remain;
// references handed out by passUsage() rely on the same.
struct Registry {
  std::mutex lock;
  std::deque<PassUsage> records;  // a deque never moves what it holds
  std::map<std::string, PassUsage*, std::less<>> byName;
};

Registry& registry() {
  // Never destroyed: runs may still count during static destruction.
  static Registry* const r = new Registry;
  return *r;
}

std::string_view firstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

std::string_view withoutTrailingBlanks(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return name;
}

std::string runs(uint64_t n) { return std::to_string(n) + (n == 1 ? " run" : " runs"); }

std::string openClDevice() {
  const il::Result<PassEngineChoice>& chosen = passEngine();
  return chosen.ok() && chosen.value().device != nullptr ? "OpenCL device " + chosen.value().device->name
                                                         : "the OpenCL device";
}

std::string engineName(RanOn engine) {
  switch (engine) {
    case RanOn::OpenClElements: return openClDevice() + " in the element form";
    case RanOn::OpenClLaneGroups: return openClDevice() + " in the lane-group form";
    case RanOn::NativeCode: return "compiled native code";
    case RanOn::Interpreter: return "the IL interpreter";
  }
  return {};
}

std::string fallbackName(FellBackFrom from) {
  return from == FellBackFrom::OpenClDevice ? openClDevice() : "compiled native code";
}

// One run and no fallback for pass "p" reads "p on compiled native code (1 run)". A fallback
// appends, for instance, ", fell back from compiled native code in 2 runs: " and the kept reason.
std::string describe(const PassUsageCounts& c) {
  std::string text = c.pass;
  bool first = true;
  for (size_t e = 0; e < kEnginesRunOn; ++e) {
    if (c.runs[e] == 0) continue;
    text += (first ? " on " : ", on ") + engineName(static_cast<RanOn>(e)) + " (" + runs(c.runs[e]) + ")";
    first = false;
  }
  for (size_t f = 0; f < kFallbackKinds; ++f) {
    if (c.fallbacks[f] == 0) continue;
    text += ", fell back from " + fallbackName(static_cast<FellBackFrom>(f)) + " in " + runs(c.fallbacks[f]) +
            ": " + c.reasons[f];
  }
  return text;
}

}  // namespace

void PassUsage::countFallback(FellBackFrom from, std::string_view reason) {
  const auto k = static_cast<size_t>(from);
  fallbacks_[k].fetch_add(1, std::memory_order_relaxed);
  // Only the first reason of each kind is kept. This check spares later fallbacks the lock, and
  // the one under the lock settles a race between two first ones.
  if (reasonKept_[k].load(std::memory_order_acquire)) return;
  const std::lock_guard guard(reasonLock_);
  if (reasonKept_[k].load(std::memory_order_relaxed)) return;
  reasons_[k] = std::string(firstLine(reason));
  // The release store comes after the string is written, so a reader that sees the flag with
  // acquire can read the reason without the lock.
  reasonKept_[k].store(true, std::memory_order_release);
}

PassUsageCounts PassUsage::counts() const {
  PassUsageCounts c;
  // Blanks are trimmed only for the report. The registry key keeps them, so names differing in
  // trailing blanks have separate records.
  c.pass = std::string(withoutTrailingBlanks(pass_));
  for (size_t e = 0; e < kEnginesRunOn; ++e) c.runs[e] = runs_[e].load(std::memory_order_relaxed);
  for (size_t f = 0; f < kFallbackKinds; ++f) {
    c.fallbacks[f] = fallbacks_[f].load(std::memory_order_relaxed);
    // A fallback may already be counted while its reason is not yet published; the reason then
    // stays empty.
    if (reasonKept_[f].load(std::memory_order_acquire)) c.reasons[f] = reasons_[f];
  }
  return c;
}

PassUsage& passUsage(std::string_view pass) {
  Registry& r = registry();
  const std::lock_guard guard(r.lock);
  if (const auto it = r.byName.find(pass); it != r.byName.end()) return *it->second;
  PassUsage& record = r.records.emplace_back(std::string(pass));
  r.byName.emplace(std::string(pass), &record);
  return record;
}

std::vector<PassUsageCounts> engineUsage() {
  Registry& r = registry();
  // This lock keeps records from being added during the walk, but runs may go on counting, so the
  // numbers need not belong to one instant.
  const std::lock_guard guard(r.lock);
  std::vector<PassUsageCounts> all;
  for (const PassUsage& record : r.records) {
    PassUsageCounts c = record.counts();
    bool any = false;
    for (const uint64_t n : c.runs) any |= n != 0;
    for (const uint64_t n : c.fallbacks) any |= n != 0;
    if (any) all.push_back(std::move(c));
  }
  return all;
}

std::string describeEngineUsage() {
  std::string text;
  // The registry lock is already released when describe() runs, so passEngine() is not called
  // under it.
  for (const PassUsageCounts& c : engineUsage()) {
    if (!text.empty()) text += "; ";
    text += describe(c);
  }
  return text;
}

}  // namespace brook
