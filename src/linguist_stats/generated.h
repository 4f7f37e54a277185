#pragma once
// Linguist's generated-file test, as its statistics apply it in repository
// mode: the path relative to the repository's top and the first bytes of the
// file (at most its first 128 KiB, read/file_reading.h HEAD_SIZE, exactly as
// Linguist reads a blob there). Every rule is decided within that head: the
// source-map comment is looked for in the head's last two lines and the
// minified average is taken over the head, as Linguist does.
//
// The name rules come first and need no content; the content rules apply to
// a few extensions only, so most files need no head for this test.
#include <span>
#include <string_view>

namespace dirtally::linguist_stats {

// The rules that look at the path alone.
bool generated_by_name(std::string_view path);
// Whether some content rule looks at a file with this path; when not,
// generated_by_content is false whatever the content.
bool content_rules_apply(std::string_view path);
// The rules that read the head.
bool generated_by_content(std::string_view path, std::span<const char> head);

inline bool is_generated(std::string_view path, std::span<const char> head) {
  return generated_by_name(path) || generated_by_content(path, head);
}

// The basename's last extension as Ruby's File.extname gives it, case kept:
// "" when the only dots lead the name.
std::string_view extension_name(std::string_view path);

}  // namespace dirtally::linguist_stats
