#pragma once
// The line kinds of a large file on disk, read in parts on several threads.
#include <cstdint>
#include <expected>

#include "read/file_lines.h"
#include "sloc/line_kinds.h"

namespace dirtally {

// The code, comment and blank lines of the regular file `name` under dir_fd,
// whose metadata gave `size` bytes: its parts (sloc/parts.h) are read at
// their offsets, each by the thread that classifies it. A file that has
// grown since is read to its end.
std::expected<sloc::LineKinds, LineError> count_file_kinds_in_parts(int dir_fd, const char* name, bool follow_symlinks,
                                                                    std::uint64_t size, const sloc::Syntax* syntax);

}  // namespace dirtally
