/*
 * Reads a .gitignore into a flat list of simple patterns and matches text against one pattern at a
 * time; a file that cannot be used gives an empty list, not an error.
 */
#include "filter/patterns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "model.h"
#include "util/text.h"
#include "util/utf8.h"

namespace dirtally {

std::vector<std::string> parse_gitignore_patterns(std::string_view content) {
  std::vector<std::string> patterns;
  // One invalid byte drops the patterns of the whole content, not just its line.
  if (!is_valid_utf8(content)) return patterns;
  while (!content.empty()) {
    size_t eol = content.find('\n');
    std::string_view line = content.substr(0, eol);
    content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    // Tested after trimming, so an indented '#' also starts a comment.
    if (line.empty() || line.front() == '#') continue;
    patterns.emplace_back(line);
  }
  return patterns;
}

std::vector<std::string> load_gitignore_patterns(std::string_view root) {
  std::string path(root);
  append_path_component(path, ".gitignore");
  // Non-blocking, and regular files only: a FIFO or a device under that name
  // must not hang the run or feed it without end.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  struct stat st;
  // Checks the open descriptor, not the path, so the file tested is the one read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {};
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      // A read error discards what has arrived so far, so a partial list is never returned.
      return {};
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return parse_gitignore_patterns(content);
}

bool simple_match(std::string_view text, std::string_view pattern) {
  if (pattern == "*") return true;
  if (pattern.size() >= 2 && pattern.ends_with("/*")) return text.starts_with(pattern.substr(0, pattern.size() - 2));
  if (pattern.size() >= 2 && pattern.starts_with("*.")) return text.ends_with(pattern.substr(2));
  size_t first = pattern.find_first_not_of('/');
  if (first == std::string_view::npos) return true;
  size_t last = pattern.find_last_not_of('/');
  // Outer slashes are dropped and the rest is searched for anywhere in the text: "/build/" has
  // first 1 and last 5, which leaves the five bytes "build", found in "lib/build/x.o".
  std::string_view core = pattern.substr(first, last - first + 1);
  if (core.size() == 1) return text.find(core.front()) != std::string_view::npos;
  return text.find(core) != std::string_view::npos;
}

}  // namespace dirtally
