// What is wrong with the runtime's settings, for a host to show before or
// beside a run.
#pragma once

#include <string>
#include <vector>

namespace brook {

// One line per setting that is refused or has no effect, each naming the
// setting as it was given (the host's name for it, or the environment
// variable): "error: ..." for a value that makes runs fail, "warning: ..."
// for one that changes nothing, such as a "cal" setting while the backend is
// "cpu". Reading them settles the settings, as a run would; on the "cal"
// backend it also chooses where pass programs run.
std::vector<std::string> settingProblems();

}  // namespace brook
