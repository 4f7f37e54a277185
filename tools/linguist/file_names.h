#pragma once
// File-name helpers for detection.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace linguist {

// The last normal component of the path; "Not a filename" for an empty path,
// a root, "." or a path ending in "..".
std::expected<std::string, std::string> get_filename_from_path(std::string_view path);
// The same, as a view of the path.
std::expected<std::string_view, std::string> filename_in_path(std::string_view path);

// One candidate per dot, from that dot to the end, shortest first:
// "a.b.c" gives ".c", ".b.c".
std::vector<std::string> extract_extensions(std::string_view filename);

}  // namespace linguist
