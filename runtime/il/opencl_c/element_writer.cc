// One element per work-item: every value is a uint, blocks are plain if/else
// and for (;;) with break, and one count serves the element.
#include "runtime/il/opencl_c/kernel_writer.h"

#include "runtime/il/opencl_c/prelude.h"

namespace brook::il::opencl_c {
namespace {

// Blocks map directly onto the device's own control flow, so no mask is kept and each hook only
// has to write text in the right place.
class ElementWriter final : public KernelWriter {
 public:
  explicit ElementWriter(const Program& program) : KernelWriter(program) {}
  std::string_view prelude() const override { return elementPrelude(); }

 private:
  std::string_view word() const override { return "uint"; }
  // No widening is needed, as a work-item holds a single element.
  std::string uniform(const std::string& value) const override { return value; }
  std::string_view zero() const override { return "0u"; }
  // The flag that asks to keep other lanes' words is ignored: an element that skips a branch never
  // runs the stores in it.
  std::string store(const std::string& target, const std::string& value, bool) const override {
    return target + " = " + value + ";";
  }
  std::string sampleLanes() const override { return {}; }

  void openIf(const Node& node) override {
    const Instruction& in = instruction(node);
    charge(node.charge);
    // The condition is requested as "!= 0u" in its own parentheses, so a leading "!" inverts it as
    // a whole: IfLogicalZ on r1x gives "if (!(r1x != 0u)) {".
    open(std::string("if (") + (in.op == Opcode::IfLogicalZ ? "!" : "") + condition(in, false) + ") {", node.pc);
  }
  void openElse(const Node& node) override {
    // Written before the dedent, this count lands inside the then-branch, so only elements that
    // took that branch add it.
    charge(node.block->chargeAtElse);
    dedent();
    labelled("} else {", node.block->elsePc);
    indent();
  }
  void closeIf(const Node& node) override {
    charge(node.block->chargeAtEnd);
    dedent();
    labelled("}", node.block->endPc);
  }
  void openLoop(const Node& node) override {
    charge(node.charge);
    open("for (;;) {", node.pc);
  }
  void breakLoop(const Node& node) override {
    const Instruction& in = instruction(node);
    // The count comes before the test, so elements that leave here have paid for it too.
    charge(node.charge);
    labelled(std::string("if (") + (in.op == Opcode::BreakLogicalZ ? "!" : "") + condition(in, false) + ") break;",
             node.pc);
  }
  void closeLoop(const Node& node) override {
    charge(node.block->chargeAtEnd);
    // Inside the body, at the end of a round, so that a loop which never breaks still ends through
    // the check's return.
    checkBudget();
    dedent();
    labelled("}", node.block->endPc);
  }

  void charge(uint32_t instructions) override {
    if (instructions != 0) line("n += " + std::to_string(instructions) + "u;");
  }
  void checkBudget() override {
    // A count equal to the budget still passes. The status word is shared by all work-items, hence
    // the atomic or.
    line("if (n > budget) { atomic_or(status, " + std::to_string(kBudgetExhausted) + "u); return; }");
  }
};

}  // namespace

std::unique_ptr<KernelWriter> elementWriter(const Program& program) { return std::make_unique<ElementWriter>(program); }

}  // namespace brook::il::opencl_c
