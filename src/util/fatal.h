#pragma once
#include <string_view>

namespace dirtally {

// An internal defect, not a user error: writes the message to standard error
// and ends the process with status 101.
[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace dirtally
