// The OpenCL C of a program's code, written by walking its structured form
// (structure.h). The walk and what every kernel form writes alike (labels,
// operands, the ALU and sample statements) are here; each form writes its
// own stores, blocks and instruction counts (element_writer.cc,
// lane_group_writer.cc).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/il/opencl_c/translator.h"
#include "runtime/il/program.h"
#include "runtime/il/structure.h"

namespace brook::il::opencl_c {

class KernelWriter {
 public:
  virtual ~KernelWriter() = default;

  // The helper functions the form's code calls (prelude.h).
  virtual std::string_view prelude() const = 0;
  // The code from the first instruction to endmain, which checks the budget.
  std::string code(const StructuredProgram& structured);

 protected:
  explicit KernelWriter(const Program& program);

  // The type of a value, and a value the same in every lane.
  virtual std::string_view word() const = 0;
  virtual std::string uniform(const std::string& value) const = 0;
  virtual std::string_view zero() const = 0;
  // A store of an instruction's component; `keep`: lanes outside the
  // current mask keep their words (lane_liveness.h).
  virtual std::string store(const std::string& target, const std::string& value, bool keep) const = 0;
  // What sampling is told besides the coordinates.
  virtual std::string sampleLanes() const = 0;

  virtual void openIf(const Node& node) = 0;
  virtual void openElse(const Node& node) = 0;
  virtual void closeIf(const Node& node) = 0;
  virtual void openLoop(const Node& node) = 0;
  virtual void breakLoop(const Node& node) = 0;
  virtual void closeLoop(const Node& node) = 0;
  virtual void enterCall() {}
  virtual void leaveCall() {}
  // Adds `instructions` to the counts of the elements active here.
  virtual void charge(uint32_t instructions) = 0;
  virtual void checkBudget() = 0;

  const Instruction& instruction(const Node& node) const { return program_.code[node.pc]; }
  std::string source(const SrcOperand& src, size_t component, SourceType type) const;
  std::string condition(const Instruction& in, bool whenZero) const {
    return "(" + source(in.src[0], 0, SourceType::Int) + (whenZero ? " == 0u)" : " != 0u)");
  }
  void line(const std::string& text);
  // A line labelled with the instruction at `pc`.
  void labelled(const std::string& text, uint32_t pc) { line(text + "  // " + lines_[pc]); }
  void open(const std::string& text, uint32_t pc) {
    labelled(text, pc);
    ++depth_;
  }
  void close() {
    --depth_;
    line("}");
  }
  void indent() { ++depth_; }
  void dedent() { --depth_; }

  const Program& program_;

 private:
  void walk(const Nodes& nodes);
  void alu(const Node& node);
  void sample(const Node& node);
  std::string destination(const DstOperand& dst, size_t component) const;

  const std::vector<std::string> lines_;
  std::string out_;
  uint32_t depth_ = 0;
};

// The writer of each kernel form's code for `program`.
std::unique_ptr<KernelWriter> elementWriter(const Program& program);          // KernelForm::Element
std::unique_ptr<KernelWriter> laneGroupWriter(const Program& program);        // KernelForm::LaneGroup
std::unique_ptr<KernelWriter> laneCountingWriter(const Program& program);     // KernelForm::LaneGroupCountingLanes

}  // namespace brook::il::opencl_c
