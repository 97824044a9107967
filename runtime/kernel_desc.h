// Descriptors that attach GPU pass programs to a kernel: a KernelDesc holds
// techniques, a Technique holds passes, a Pass holds a program text and the
// declarations that bind kernel arguments to it. Every builder call returns
// the object it was called on, so calls chain; everything is held by value,
// so a copied descriptor stays complete after its builders are gone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brook {

// What a constant-buffer entry of a pass holds.
enum ConstUsage : int32_t {
  CONST_USAGE_VALUE = 0,       // the constant argument's value, in x
  CONST_USAGE_EXTENTS = 1,     // a stream's logical extents, in x and y
  CONST_USAGE_ROW_LENGTH = 2,  // the length of a row of the stream's buffer, in x
};

enum InputType : int32_t {
  INPUT_TYPE_GATHER = 0,  // read by sampling at arbitrary coordinates
};

struct ConstDecl {
  uint32_t argument;
  ConstUsage usage;
};

struct OutputDecl {
  uint32_t argument;
  int32_t slot;
};

struct InputDecl {
  uint32_t argument;
  int32_t slot;
  InputType type;
};

class Pass {
 public:
  explicit Pass(const char* name) : name_(name == nullptr ? "" : name) {}

  Pass& image(const char* programText);
  Pass& constant(uint32_t argument, ConstUsage usage);
  Pass& output(uint32_t argument, int32_t slot);
  Pass& input(uint32_t argument, int32_t slot, InputType type);

  const std::string& name() const { return name_; }
  const std::string& programText() const { return image_; }
  const std::vector<ConstDecl>& constants() const { return constants_; }
  const std::vector<OutputDecl>& outputs() const { return outputs_; }
  const std::vector<InputDecl>& inputs() const { return inputs_; }

 private:
  std::string name_;
  std::string image_;
  std::vector<ConstDecl> constants_;
  std::vector<OutputDecl> outputs_;
  std::vector<InputDecl> inputs_;
};

class Technique {
 public:
  Technique() = default;

  // Marks the technique as one whose programs translate buffer positions to
  // logical ones, so the runtime may fold streams into rows of its choosing.
  Technique& addressTranslation();
  Technique& pass(const Pass& p);

  bool hasAddressTranslation() const { return addressTranslation_; }
  const std::vector<Pass>& passes() const { return passes_; }

 private:
  bool addressTranslation_ = false;
  std::vector<Pass> passes_;
};

class KernelDesc {
 public:
  KernelDesc() = default;

  KernelDesc& technique(const Technique& t);

  const std::vector<Technique>& techniques() const { return techniques_; }

 private:
  std::vector<Technique> techniques_;
};

}  // namespace brook
