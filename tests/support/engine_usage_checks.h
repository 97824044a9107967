// What the "cal" backend's runs were counted as, for tests: the engine the
// settings send a pass to first, and one pass's counts by name.
#pragma once

#include <string>

#include "runtime/cal/engine_usage.h"
#include "runtime/cal/pass_engine.h"

namespace testsupport {

inline brook::RanOn engineTheSettingsChose() {
  const brook::il::Result<brook::PassEngineChoice>& chosen = brook::passEngine();
  // Settings that cannot be served run nothing.
  if (!chosen.ok()) return brook::RanOn::Interpreter;
  const brook::PassEngineChoice& choice = chosen.value();
  switch (choice.engine) {
    case brook::PassEngine::OpenCl:
      return choice.form == brook::il::opencl_c::KernelForm::Element ? brook::RanOn::OpenClElements
                                                                   : brook::RanOn::OpenClLaneGroups;
    case brook::PassEngine::NativeCode: return brook::RanOn::NativeCode;
    case brook::PassEngine::Executor: break;
  }
  return brook::RanOn::Interpreter;
}

// Counts of nothing, for the pass named `pass`.
inline brook::PassUsageCounts nothingRan(const std::string& pass) {
  brook::PassUsageCounts none;
  none.pass = pass;
  return none;
}

inline brook::PassUsageCounts usageOf(const std::string& pass) {
  for (brook::PassUsageCounts& c : brook::engineUsage()) {
    if (c.pass == pass) return c;
  }
  return nothingRan(pass);
}

// "name: runs per engine | fallbacks and reason, per kind", to compare whole.
inline std::string usageText(const brook::PassUsageCounts& c) {
  std::string text = c.pass + ":";
  for (const uint64_t n : c.runs) text += " " + std::to_string(n);
  for (size_t f = 0; f < brook::kFallbackKinds; ++f) {
    text += " | " + std::to_string(c.fallbacks[f]) + " " + c.reasons[f];
  }
  return text;
}

}  // namespace testsupport
