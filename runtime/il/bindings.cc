/*
 * Holds a program's declarations against what the caller bound and returns an error for the first
 * mismatch, cb0 before resources.
 */
#include "runtime/il/bindings.h"

#include <string>

namespace brook::il {

Result<> checkBindings(const Program& program, const Bindings& bindings) {
  if (bindings.cb0.size() < program.constantCount) {
    return errorOf("cb0 has " + std::to_string(bindings.cb0.size()) + " entries bound, the program declares " +
                   std::to_string(program.constantCount));
  }
  for (const ResourceDecl& decl : program.resources) {
    const std::string name = "resource " + std::to_string(decl.id);
    // Ids index the bound span directly, so a program that declares only resource 3 still needs
    // four entries bound. Entries 0 to 2 are not looked at, since the loop visits declared ids
    // only.
    if (decl.id >= bindings.resources.size()) return errorOf(name + " is not bound");
    const Resource& resource = bindings.resources[decl.id];
    if (resource.data == nullptr) return errorOf(name + " has no data");
    if (resource.width == 0 || resource.height == 0) {
      return errorOf(name + " is empty (" + std::to_string(resource.width) + "x" + std::to_string(resource.height) +
                     ")");
    }
    if (resource.rowPitch < resource.width) {
      return errorOf(name + " has row pitch " + std::to_string(resource.rowPitch) + " below its width " +
                     std::to_string(resource.width));
    }
  }
  return {};
}

}  // namespace brook::il
