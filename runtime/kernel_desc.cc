/*
 * Collects pass, technique and kernel declarations into lists held by value, in call order and
 * without checking them for duplicates.
 */
#include "runtime/kernel_desc.h"

namespace brook {

Pass& Pass::image(const char* programText) {
  // A std::string cannot be built from a null pointer, so null becomes an empty program.
  image_ = programText == nullptr ? "" : programText;
  return *this;
}

Pass& Pass::constant(uint32_t argument, ConstUsage usage) {
  constants_.push_back({argument, usage});
  return *this;
}

Pass& Pass::output(uint32_t argument, int32_t slot) {
  outputs_.push_back({argument, slot});
  return *this;
}

Pass& Pass::input(uint32_t argument, int32_t slot, InputType type) {
  inputs_.push_back({argument, slot, type});
  return *this;
}

Technique& Technique::addressTranslation() {
  addressTranslation_ = true;
  return *this;
}

Technique& Technique::pass(const Pass& p) {
  // Copies the pass as it stands; declarations added to `p` afterwards do not reach this
  // technique.
  passes_.push_back(p);
  return *this;
}

KernelDesc& KernelDesc::technique(const Technique& t) {
  techniques_.push_back(t);
  return *this;
}

}  // namespace brook
