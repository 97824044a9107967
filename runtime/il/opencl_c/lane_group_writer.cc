// kLanes elements per work-item in lock step, with the executor's masks:
// each block has an M of the lanes active in it; a store under a mask keeps
// the other lanes' words where lane_liveness.h says they are read again; a
// break takes its lanes out of every mask from the loop's down to the
// current one, and the loop ends when its own mask is empty. Blocks whose
// mask is empty are skipped, and so are loops entered with no lane active.
// At the top level of the program every lane of m0 is active, and lanes
// outside m0 are never stored, so stores there need no mask.
//
// Counts: KernelForm::LaneGroup keeps one count for the group, which adds
// every control point the group passes and so is at least any of its
// lanes' counts, and reports kBudgetUnsure when it passes the budget;
// KernelForm::LaneGroupCountingLanes keeps each lane's own count, folded
// into 64 bits by il_fold_budget.
#include <utility>

#include "runtime/il/opencl_c/kernel_writer.h"
#include "runtime/il/opencl_c/prelude.h"

namespace brook::il::opencl_c {
namespace {

class LaneGroupWriter : public KernelWriter {
 public:
  explicit LaneGroupWriter(const Program& program) : KernelWriter(program) {}
  std::string_view prelude() const override { return lanePrelude(); }

 protected:
  void charge(uint32_t instructions) override {
    if (instructions != 0) line("n += " + std::to_string(instructions) + "u;");
  }
  void checkBudget() override {
    line("if (n > budget) { atomic_or(status, " + std::to_string(kBudgetUnsure) + "u); return; }");
  }
  const std::string& activeMask() const { return masks_.back(); }

 private:
  std::string_view word() const override { return "V"; }
  std::string uniform(const std::string& value) const override { return "((V)" + value + ")"; }
  std::string_view zero() const override { return "(V)0u"; }
  std::string store(const std::string& target, const std::string& value, bool keep) const override {
    if (masks_.size() == 1 || !keep) return target + " = " + value + ";";
    return target + " = select(" + target + ", " + value + ", " + masks_.back() + ");";
  }
  // Only the active lanes' texels decide whether one load serves the group.
  std::string sampleLanes() const override { return ", " + masks_.back(); }

  void openIf(const Node& node) override {
    const Instruction& in = instruction(node);
    charge(node.charge);
    const std::string parent = masks_.back(), mask = newMask(), taken = "c" + mask.substr(1);
    labelled("const M " + taken + " = " + condition(in, in.op == Opcode::IfLogicalZ) + ";", node.pc);
    line("M " + mask + " = " + parent + " & " + taken + ";");
    line("if (il_any(" + mask + ")) {");
    indent();
    ifs_.push_back({taken, parent});
    masks_.push_back(mask);
  }
  void openElse(const Node& node) override {
    charge(node.block->chargeAtElse);
    dedent();
    labelled("}", node.block->elsePc);
    // The parent's lanes that did not take the then-branch; lanes that broke
    // out of a loop there had taken it.
    line(masks_.back() + " = " + ifs_.back().parent + " & ~" + ifs_.back().condition + ";");
    line("if (il_any(" + masks_.back() + ")) {");
    indent();
  }
  void closeIf(const Node& node) override {
    charge(node.block->chargeAtEnd);
    dedent();
    labelled("}", node.block->endPc);
    masks_.pop_back();
    ifs_.pop_back();
  }
  void openLoop(const Node& node) override {
    charge(node.charge);
    const std::string mask = newMask();
    labelled("M " + mask + " = " + masks_.back() + ";", node.pc);
    // After a break the rest of an if-block may run with no lane active; a
    // loop there must not start, as the executor skips it.
    line("if (il_any(" + mask + ")) for (;;) {");
    indent();
    loops_.push_back(masks_.size());
    masks_.push_back(mask);
  }
  void breakLoop(const Node& node) override {
    const Instruction& in = instruction(node);
    charge(node.charge);
    std::string leave =
        "const M b = " + masks_.back() + " & " + condition(in, in.op == Opcode::BreakLogicalZ) + ";";
    for (size_t k = loops_.back(); k < masks_.size(); ++k) leave += " " + masks_[k] + " &= ~b;";
    labelled("{ " + leave + " }", node.pc);
    line("if (!il_any(" + masks_[loops_.back()] + ")) break;");
  }
  void closeLoop(const Node& node) override {
    charge(node.block->chargeAtEnd);
    checkBudget();
    dedent();
    labelled("}", node.block->endPc);
    // Every lane that entered the loop goes on after it.
    masks_.pop_back();
    loops_.pop_back();
  }
  // A function's breaks leave its own loops only.
  void enterCall() override { callerLoops_.push_back(std::exchange(loops_, {})); }
  void leaveCall() override {
    loops_ = std::move(callerLoops_.back());
    callerLoops_.pop_back();
  }

  std::string newMask() { return "m" + std::to_string(++maskCount_); }

  // The mask of each open block, outermost (m0) first; for each open if,
  // its condition and the mask it was entered under; for each open loop of
  // the current function, the index of its mask, and those of the callers.
  std::vector<std::string> masks_{"m0"};
  struct OpenIf {
    std::string condition, parent;
  };
  std::vector<OpenIf> ifs_;
  std::vector<size_t> loops_;
  std::vector<std::vector<size_t>> callerLoops_;
  uint32_t maskCount_ = 0;
};

class LaneCountingWriter final : public LaneGroupWriter {
 public:
  using LaneGroupWriter::LaneGroupWriter;

 private:
  void charge(uint32_t instructions) override {
    if (instructions != 0) line("n += as_uint16(" + activeMask() + ") & " + std::to_string(instructions) + "u;");
  }
  void checkBudget() override {
    line("if (il_any(n > limit) && il_fold_budget(&n, &spent, &limit, budget)) { atomic_or(status, " +
         std::to_string(kBudgetExhausted) + "u); return; }");
  }
};

}  // namespace

std::unique_ptr<KernelWriter> laneGroupWriter(const Program& program) {
  return std::make_unique<LaneGroupWriter>(program);
}
std::unique_ptr<KernelWriter> laneCountingWriter(const Program& program) {
  return std::make_unique<LaneCountingWriter>(program);
}

}  // namespace brook::il::opencl_c
