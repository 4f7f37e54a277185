#include "git/libgit2.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "git/handles.h"
#include "util/text.h"

namespace dirtally {

bool git_env_true(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return false;
  std::string text = ascii_lower(value);
  if (text == "true" || text == "yes" || text == "on") return true;
  char* end = nullptr;
  long number = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && number != 0;
}

namespace {

// Whether the file is there but cannot be opened: git skips such a config
// file, where libgit2 would fail on it.
bool unopenable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno != ENOENT && errno != ENOTDIR;
}

// The user's config files (~/.gitconfig, and $XDG_CONFIG_HOME/git/config or
// ~/.config/git/config) that cannot be read are searched for nowhere.
bool skip_unreadable_user_configs() {
  const char* home = std::getenv("HOME");
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const bool home_set = home != nullptr && *home != '\0';
  const std::string xdg = config_home != nullptr && *config_home != '\0' ? std::string(config_home) + "/git"
                          : home_set                                     ? std::string(home) + "/.config/git"
                                                                         : std::string();
  if (home_set && unopenable(std::string(home) + "/.gitconfig") &&
      git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, "") < 0)
    return false;
  return xdg.empty() || !unopenable(xdg + "/config") ||
         git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_XDG, "") >= 0;
}

std::expected<void, std::string> initialise() {
  if (git_libgit2_init() < 0) return std::unexpected("failed to initialise libgit2: " + libgit2_error_text());
  // dirtally never writes, so a repository git would refuse for "dubious
  // ownership" is as safe to read as any other.
  if (git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0) < 0 ||
      git_libgit2_opts(GIT_OPT_ENABLE_STRICT_HASH_VERIFICATION, 0) < 0 ||
      // Counts are memoised by object id, so libgit2's object cache would
      // only hold memory; and a blob read cut short (git/loose.h) must not
      // be kept. (Pack windows stay as they are: smaller ones cut what a
      // count keeps mapped, but remapping them doubled --history's time.)
      git_libgit2_opts(GIT_OPT_ENABLE_CACHING, 0) < 0 ||
      // Loose objects are read by git/loose.cpp's backends, between the
      // packs and libgit2's own reader (see add_loose_backends).
      git_libgit2_opts(GIT_OPT_SET_ODB_LOOSE_PRIORITY, LIBGIT2_LOOSE_PRIORITY) < 0 || !skip_unreadable_user_configs() ||
      (git_env_true("GIT_CONFIG_NOSYSTEM") &&
       git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_SYSTEM, "") < 0)) {
    return std::unexpected("failed to set up libgit2: " + libgit2_error_text());
  }
  return {};
}

}  // namespace

std::expected<void, std::string> ensure_libgit2() {
  // A function-local static: initialised by the first caller, thread-safe.
  static const std::expected<void, std::string> ready = initialise();
  return ready;
}

std::string libgit2_error_text() {
  const git_error* error = git_error_last();
  if (error == nullptr || error->message == nullptr) return "unknown libgit2 error";
  return error->message;
}

GitObjectId to_object_id(const git_oid& oid) {
  GitObjectId id;
  static_assert(sizeof oid.id == sizeof id.bytes);
  std::memcpy(id.bytes.data(), oid.id, id.bytes.size());
  return id;
}

git_oid to_git_oid(const GitObjectId& id) {
  git_oid oid;
  std::memcpy(oid.id, id.bytes.data(), id.bytes.size());
  return oid;
}

std::string to_hex(const GitObjectId& id) {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string hex(id.bytes.size() * 2, '0');
  for (std::size_t i = 0; i < id.bytes.size(); ++i) {
    hex[2 * i] = digits[id.bytes[i] >> 4];
    hex[2 * i + 1] = digits[id.bytes[i] & 0xf];
  }
  return hex;
}

void GitFree::operator()(git_commit* handle) const { git_commit_free(handle); }
void GitFree::operator()(git_odb* handle) const { git_odb_free(handle); }
void GitFree::operator()(git_odb_object* handle) const { git_odb_object_free(handle); }
void GitFree::operator()(git_repository* handle) const { git_repository_free(handle); }
void GitFree::operator()(git_tree* handle) const { git_tree_free(handle); }

}  // namespace dirtally
