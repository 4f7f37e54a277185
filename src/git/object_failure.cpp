/*
 * Turns a failed libgit2 object read into a failure record and a readable message. object_failure
 * sorts it into wrong type, missing or unreadable, and for a missing object has
 * object_store_damage look through the packs and alternates for a cause. That search stops at the
 * first damage it finds, and an empty string means none was found.
 */
#include "git/object_failure.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "git/libgit2.h"
#include "git/loose.h"
#include "git/repository.h"

namespace dirtally {

namespace {

// The last n bytes of the file at path; fewer when it is shorter, none when
// it cannot be read.
std::string file_tail(const std::string& path, std::size_t n) {
  std::string tail;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return tail;
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    // For a file of 1000 bytes and n of 40, reading starts at 960; a file of 30 is read from 0.
    const off_t start = st.st_size > static_cast<off_t>(n) ? st.st_size - static_cast<off_t>(n) : 0;
    tail.resize(static_cast<std::size_t>(st.st_size - start));
    const ssize_t got = ::pread(fd, tail.data(), tail.size(), start);
    tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  return tail;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* stream = ::opendir(dir.c_str())) {
    while (const dirent* entry = ::readdir(stream)) names.emplace_back(entry->d_name);
    ::closedir(stream);
  }
  // readdir gives no fixed order; sorting makes the same damage come first on each run.
  std::ranges::sort(names);
  return names;
}

constexpr std::size_t HASH_SIZE = 20;

// A pack ends with the hash of what precedes it, and its index repeats that
// hash just before its own: a pack cut short or overwritten ends otherwise.
bool pack_matches_index(const std::string& pack, const std::string& index) {
  // Of these 40 bytes the first 20 are the pack's hash and the last 20 the index's own. The size
  // test below keeps a short or unreadable index from matching.
  const std::string index_tail = file_tail(index, 2 * HASH_SIZE);
  const std::string pack_tail = file_tail(pack, HASH_SIZE);
  return index_tail.size() == 2 * HASH_SIZE && pack_tail == index_tail.substr(0, HASH_SIZE);
}

std::string pack_damage(const std::string& pack_dir) {
  for (const std::string& name : names_in(pack_dir)) {
    const bool is_index = name.ends_with(".idx");
    if (!name.starts_with("pack-") || (!is_index && !name.ends_with(".pack"))) continue;
    const std::string stem = pack_dir + "/" + name.substr(0, name.rfind('.'));
    // A pack is only checked for having an index here; the hashes are compared when the loop comes
    // to the .idx, so once for a pair.
    if (!is_index) {
      if (!exists(stem + ".idx")) return "missing pack index " + stem + ".idx";
    } else if (!exists(stem + ".pack")) {
      return "missing pack " + stem + ".pack";
    } else if (!pack_matches_index(stem + ".pack", stem + ".idx")) {
      return "truncated or damaged pack " + stem + ".pack";
    }
  }
  return {};
}

}  // namespace

std::string object_store_damage(const std::string& objects_dir) {
  if (std::string damage = pack_damage(objects_dir + "/pack"); !damage.empty()) return damage;
  for (const std::string& dir : alternate_object_dirs(objects_dir)) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "missing alternate object directory " + dir;
    if (std::string damage = pack_damage(dir + "/pack"); !damage.empty()) return damage;
  }
  return {};
}

GitObjectFailure object_failure(const GitRepository& repo, int status, const GitObjectId& id,
                                std::string_view wrong_type) {
  // This is the thread's last error, so call this before anything else that may fail in libgit2.
  const git_error* error = git_error_last();
  // libgit2 says "not found" for an object of another type too.
  if (error != nullptr && error->klass == GIT_ERROR_INVALID) return {id, false, std::string(wrong_type)};
  // A lost pack or alternate makes its objects look absent, so only this case searches the store.
  if (status == GIT_ENOTFOUND) return {id, true, object_store_damage(repo.common_dir() + "/objects")};
  return {id, false, libgit2_error_text()};
}

std::string describe(const GitObjectFailure& failure, std::string_view where) {
  std::string text = (failure.missing ? "no such object " : "corrupt object ") + to_hex(failure.id) + " at ";
  text += where;
  if (!failure.detail.empty()) text += ": " + failure.detail;
  return text;
}

std::string tree_place(std::string_view rev, std::string_view path) {
  // An empty path is the top directory: "/ in HEAD", as against "src in HEAD".
  return std::string(path.empty() ? std::string_view("/") : path) + " in " + std::string(rev);
}

}  // namespace dirtally
