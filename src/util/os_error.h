#pragma once
#include <string>

namespace dirtally {

// "{system text for errno} (os error {errno})"
std::string os_error_text(int error_number);

}  // namespace dirtally
