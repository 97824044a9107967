// Arguments that would make the library touch memory outside the Java
// arrays are refused before anything is pinned.
#pragma once

#include <optional>
#include <string>

#include "jni/blur_call.h"

// A message naming the offending argument and the numbers, or nothing when
// the call may go ahead. Null arrays are not refused here: the pipeline
// reports them as stream failures.
std::optional<std::string> refusedArgument(const BlurCall& call, const ArrayLengths& lengths);
