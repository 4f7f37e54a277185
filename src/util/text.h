#pragma once
// Text helpers shared by the language tables and the command line.
#include <optional>
#include <string>
#include <string_view>

namespace dirtally {

// Removes Unicode White_Space from both ends of UTF-8 text.
std::string_view trim(std::string_view text);
// ASCII letters A-Z become a-z; every other byte is kept.
std::string ascii_lower(std::string_view text);
void ascii_lower_in_place(std::string& text);
// Trimmed, leading dots removed, ASCII-lowercased; absent when empty after trimming.
std::optional<std::string> normalize_ext(std::string_view text);

}  // namespace dirtally
