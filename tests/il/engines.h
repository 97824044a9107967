// The ways this project runs a validated IL program, side by side for tests
// that hold them against each other. The executor is the reference and
// comes first; every other engine must give its statuses and words. An
// engine that runs programs some other way joins every such test by
// adding itself to engines().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "runtime/il/bindings.h"
#include "runtime/il/executor.h"
#include "runtime/il/program.h"
#include "runtime/il/result.h"

namespace brook::il::iltest {

struct EngineRun {
  RunStatus status = RunStatus::Ok;
  std::array<std::vector<uint32_t>, 4> o0;  // per component, one word per element
};

// A program made ready to run by one engine (compiled, say).
class PreparedProgram {
 public:
  virtual ~PreparedProgram() = default;
  // Runs the elements at (vx[k], vy[k]), any number of them, and returns o0
  // of each as the engine left it (words not written read kUnwritten).
  virtual EngineRun run(const Bindings& bindings, std::span<const float> vx, std::span<const float> vy,
                        uint64_t budget) const = 0;
};

inline constexpr uint32_t kUnwritten = 0xCDCDCDCDu;

class Engine {
 public:
  virtual ~Engine() = default;
  virtual std::string name() const = 0;
  // The program ready to run, or why this engine cannot run it.
  virtual Result<std::unique_ptr<PreparedProgram>> prepare(const Program& program) const = 0;
};

// The engines of this build, the executor first.
std::vector<std::unique_ptr<Engine>> engines();

}  // namespace brook::il::iltest
