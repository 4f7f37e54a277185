#include "ignore/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/files.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace dirtally {
namespace {

std::string read_failure(std::string_view path, int error_number) {
  return "failed to read " + lossy_utf8(path) + ": " + os_error_text(error_number);
}

// Closes the descriptor on every way out.
struct OpenFile {
  int fd;
  ~OpenFile() { ::close(fd); }
};

// A regular file's content; nothing for anything else (except a directory
// when that fails); an error number when it cannot be read.
std::expected<std::optional<std::string>, int> read_content(const OpenFile& file, bool directory_fails) {
  struct stat st;
  if (::fstat(file.fd, &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode) && directory_fails) return std::unexpected(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  std::string content;
  if (!read_all(file.fd, static_cast<std::size_t>(st.st_size), content)) return std::unexpected(errno);
  return content;
}

bool is_missing(int error_number) { return error_number == ENOENT || error_number == ENOTDIR; }

}  // namespace

IgnoreFileResult load_gitignore_at(int dir_fd, std::string_view dir_path, std::string_view base,
                                   const IgnoreOptions& options) {
  // Non-blocking, so that a FIFO under that name cannot hang the walk.
  const int fd = ::openat(dir_fd, ".gitignore", O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  const auto path = [&] {
    std::string joined(dir_path);
    if (!joined.empty() && !joined.ends_with('/')) joined += '/';
    return joined + ".gitignore";
  };
  if (fd < 0) {
    // ELOOP: the name is a symbolic link, which git does not follow.
    if (is_missing(errno) || errno == ELOOP) return std::nullopt;
    return std::unexpected(read_failure(path(), errno));
  }
  const OpenFile file{fd};
  const auto content = read_content(file, false);
  if (!content) return std::unexpected(read_failure(path(), content.error()));
  if (!*content) return std::nullopt;
  return compile_ignore_rules(**content, base, options);
}

IgnoreFileResult load_ignore_file(const std::string& path, const IgnoreOptions& options) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (is_missing(errno)) return std::nullopt;
    return std::unexpected(read_failure(path, errno));
  }
  const OpenFile file{fd};
  const auto content = read_content(file, true);
  if (!content) return std::unexpected(read_failure(path, content.error()));
  // A device or a FIFO reads as empty, as git reads it.
  return compile_ignore_rules(content->value_or(std::string()), "", options);
}

}  // namespace dirtally
