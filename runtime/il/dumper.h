// Program to canonical text: the header, the declarations in a fixed order
// (cb0, literals by index, v0, o0, resources by id), then one instruction per
// line, indented by block depth. Masks are always written in their
// four-character form (".xy__"), swizzles with four letters, negation as a
// leading '-' when it covers all components and as "_neg(...)" otherwise.
// assemble(dump(p)) yields a program equal to p, and dumping that again gives
// the same text.
#pragma once

#include <string>

#include "runtime/il/program.h"

namespace brook::il {

std::string dump(const Program& program);

}  // namespace brook::il
