#include "filter/checkout_conversion.h"

#include <cerrno>
#include <string>
#include <string_view>

#include "util/files.h"

namespace dirtally {

namespace {

constexpr std::string_view CONVERTING[] = {"text", "eol", "crlf", "filter", "ident", "working-tree-encoding"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next whitespace-separated token of line, which it consumes; a quoted
// pattern is one token.
std::string_view next_token(std::string_view& line) {
  while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
  std::size_t end = 0;
  if (!line.empty() && line.front() == '"') {
    for (end = 1; end < line.size() && line[end] != '"'; ++end)
      if (line[end] == '\\') ++end;
    end = std::min(end + 1, line.size());
  } else {
    while (end < line.size() && !is_space(line[end])) ++end;
  }
  std::string_view token = line.substr(0, end);
  line.remove_prefix(end);
  return token;
}

// A line's attributes after its pattern (or a macro's name): set or given a
// value, not unset (-) or unspecified (!).
bool line_converts(std::string_view line) {
  const std::string_view pattern = next_token(line);
  if (pattern.empty() || pattern.front() == '#') return false;
  for (std::string_view token = next_token(line); !token.empty(); token = next_token(line)) {
    if (token.front() == '-' || token.front() == '!') continue;
    const std::string_view name = token.substr(0, token.find('='));
    for (std::string_view converting : CONVERTING)
      if (name == converting) return true;
  }
  return false;
}

bool text_converts(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (line_converts(text.substr(0, end))) return true;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

// A file that is not there sets nothing; one that cannot be read may.
bool file_converts(const std::string& path, bool must_exist) {
  if (path.empty()) return false;
  auto text = read_whole_file(path);
  if (!text) return must_exist || text.error() != ENOENT;
  return text_converts(*text);
}

}  // namespace

bool checkout_may_convert(const GitLocation& location, const TrackedPaths& tracked) {
  if (location.converts_line_ends) return true;
  for (const std::string& path :
       {location.common_dir + "/info/attributes", location.attributes_file, std::string("/etc/gitattributes")})
    if (file_converts(path, false)) return true;
  constexpr std::string_view NAME = ".gitattributes";
  for (std::size_t i = 0; i < tracked.size(); ++i) {
    const std::string_view path = tracked.path(i);
    if (!path.ends_with(NAME) || (path.size() > NAME.size() && path[path.size() - NAME.size() - 1] != '/')) continue;
    if (file_converts(location.work_tree + "/" + std::string(path), true)) return true;
  }
  return false;
}

}  // namespace dirtally
