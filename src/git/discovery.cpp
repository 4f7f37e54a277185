#include "git/discovery.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "git/handles.h"
#include "git/libgit2.h"
#include "util/files.h"

namespace dirtally {

namespace {

struct ConfigFree {
  void operator()(git_config* config) const { git_config_free(config); }
};
using ConfigHandle = std::unique_ptr<git_config, ConfigFree>;

std::string without_trailing_slash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

// A file of git's in the user's config directory: $XDG_CONFIG_HOME/git/name
// or ~/.config/git/name; empty without either variable.
std::string user_git_file(std::string_view name) {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string dir = config_home != nullptr && *config_home != '\0' ? std::string(config_home) + "/git/"
                          : home != nullptr                              ? std::string(home) + "/.config/git/"
                                                                         : std::string();
  return dir.empty() ? dir : dir + std::string(name);
}

// git's default when core.excludesFile is unset; none when a directory on
// the way cannot be searched (another user's home), which git skips too.
std::string default_excludes_file() {
  std::string path = user_git_file("ignore");
  if (!path.empty() && ::access(path.c_str(), F_OK) != 0 && errno == EACCES) return {};
  return path;
}

// core.excludesFile; a relative one is joined to base when base is not empty.
std::expected<std::string, std::string> excludes_file(git_config* config, const std::string& base) {
  git_buf value = GIT_BUF_INIT;
  int status = git_config_get_path(&value, config, "core.excludesFile");
  if (status == GIT_ENOTFOUND) return default_excludes_file();
  if (status < 0) return std::unexpected("failed to read core.excludesFile: " + libgit2_error_text());
  std::string path(value.ptr, value.size);
  git_buf_dispose(&value);
  if (!path.empty() && path.front() != '/' && !base.empty()) path = base + "/" + path;
  return path;
}

std::expected<bool, std::string> ignore_case(git_config* config) {
  int value = 0;
  int status = git_config_get_bool(&value, config, "core.ignoreCase");
  if (status == GIT_ENOTFOUND) return false;
  if (status < 0) return std::unexpected("failed to read core.ignoreCase: " + libgit2_error_text());
  return value != 0;
}

// core.attributesFile, or git's default: $XDG_CONFIG_HOME/git/attributes or
// ~/.config/git/attributes.
std::string attributes_file(git_config* config) {
  git_buf value = GIT_BUF_INIT;
  if (git_config_get_path(&value, config, "core.attributesFile") == 0) {
    std::string path(value.ptr, value.size);
    git_buf_dispose(&value);
    return path;
  }
  return user_git_file("attributes");
}

// core.autocrlf set to anything but false: a value that cannot be read is
// taken to convert.
bool converts_line_ends(git_config* config) {
  git_buf value = GIT_BUF_INIT;
  const int status = git_config_get_string_buf(&value, config, "core.autocrlf");
  if (status == GIT_ENOTFOUND) return false;
  if (status < 0) return true;
  const std::string text(value.ptr, value.size);
  git_buf_dispose(&value);
  for (const char* off : {"false", "no", "off", "0", ""})
    if (text == off) return false;
  return true;
}

// The record for an open repository.
std::expected<GitLocation, std::string> locate(git_repository* repo) {
  GitLocation location;
  location.bare = git_repository_is_bare(repo) != 0;
  if (const char* workdir = git_repository_workdir(repo); workdir != nullptr) {
    auto top = real_path(workdir);
    if (!top) {
      return std::unexpected("failed to resolve " + without_trailing_slash(workdir) + ": " +
                             std::system_category().message(top.error()));
    }
    location.work_tree = std::move(*top);
  }
  location.git_dir = without_trailing_slash(git_repository_path(repo));
  location.common_dir = without_trailing_slash(git_repository_commondir(repo));
  location.index_file = location.git_dir + "/index";
  location.info_exclude = location.common_dir + "/info/exclude";
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) < 0) {
    return std::unexpected("failed to read the config of " + location.git_dir + ": " + libgit2_error_text());
  }
  ConfigHandle config(raw);
  auto excludes = excludes_file(config.get(), location.work_tree);
  if (!excludes) return std::unexpected(excludes.error());
  location.excludes_file = std::move(*excludes);
  auto fold = ignore_case(config.get());
  if (!fold) return std::unexpected(fold.error());
  location.ignore_case = *fold;
  location.attributes_file = attributes_file(config.get());
  location.converts_line_ends = converts_line_ends(config.get());
  return location;
}

// libgit2 answers "not found" both when there is no repository and when a
// .git file names a git directory that is not there; git calls only the
// first "not a repository", so only for it is there no repository.
bool no_repository(int status) {
  const git_error* error = git_error_last();
  return status == GIT_ENOTFOUND && error != nullptr && error->klass == GIT_ERROR_REPOSITORY;
}

// broken_is_none: a .git file naming no git directory counts as no
// repository rather than as a failure.
std::expected<std::optional<GitLocation>, std::string> open_and_locate(const std::string& dir, unsigned flags,
                                                                       const char* ceilings, bool broken_is_none) {
  if (auto ready = ensure_libgit2(); !ready) return std::unexpected(ready.error());
  git_repository* raw = nullptr;
  int status = git_repository_open_ext(&raw, dir.c_str(), flags, ceilings);
  if (status == GIT_ENOTFOUND && (broken_is_none || no_repository(status))) return std::nullopt;
  if (status < 0) return std::unexpected("failed to open the repository of " + dir + ": " + libgit2_error_text());
  GitHandle<git_repository> repo(raw);
  auto location = locate(repo.get());
  if (!location) return std::unexpected(location.error());
  return std::optional<GitLocation>(std::move(*location));
}

}  // namespace

std::expected<std::optional<GitLocation>, std::string> discover_git_repository(const std::string& dir) {
  unsigned flags = git_env_true("GIT_DISCOVERY_ACROSS_FILESYSTEM") ? GIT_REPOSITORY_OPEN_CROSS_FS : 0;
  return open_and_locate(dir, flags, std::getenv("GIT_CEILING_DIRECTORIES"), false);
}

std::expected<std::optional<GitLocation>, std::string> open_git_repository_here(const std::string& dir) {
  // As in git, a directory whose .git file leads nowhere is a plain directory.
  auto location = open_and_locate(dir, GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr, true);
  if (!location || !*location) return location;
  // A git directory itself (a bare repository kept in the tree) is not a
  // checkout here: git takes it for a plain directory.
  auto here = real_path(dir);
  if (!here || (*location)->work_tree != *here) return std::nullopt;
  return location;
}

std::expected<std::string, std::string> global_git_excludes_file() {
  if (auto ready = ensure_libgit2(); !ready) return std::unexpected(ready.error());
  git_config* raw = nullptr;
  if (git_config_open_default(&raw) < 0) return std::unexpected("failed to read git's config: " + libgit2_error_text());
  ConfigHandle config(raw);
  return excludes_file(config.get(), {});
}

}  // namespace dirtally
