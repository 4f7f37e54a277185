/*
 * Finds the packs and object directories that readers search, without reading any object. Opening
 * starts at the repository's own directory, notes it, opens its packs and then does the same for
 * each alternate it lists, down to a fixed depth. The results gather in three lists handed down
 * the recursion, so a directory's packs come before those of its alternates. A pack or index that
 * fails its checks ends the whole opening, while an index whose pack is gone is set aside in a
 * list of its own.
 */
#include "git/object_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "util/files.h"
#include "util/os_error.h"

namespace dirtally {

namespace {

// git follows alternates five deep.
constexpr int MAX_ALTERNATE_DEPTH = 5;

// A file that cannot be examined counts as time 0, so an index without its pack sorts behind the
// dated ones.
std::int64_t modified_ns(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// A pack with its index: both checked against each other.
std::expected<GitPack, std::string> open_pack(const std::string& idx_path, bool& missing) {
  GitPack pack;
  // The caller passes only names ending in ".idx", so four characters can be cut: pack-1a.idx
  // gives pack-1a.pack.
  pack.path = idx_path.substr(0, idx_path.size() - 4) + ".pack";
  auto index = open_git_pack_index(idx_path);
  if (!index) return std::unexpected(std::move(index.error()));
  pack.index = std::move(*index);
  auto data = map_file(pack.path);
  if (!data) {
    missing = data.error() == ENOENT;
    // The index is returned without data, so that a reader can still name the pack an object was
    // in. The caller must keep it out of the readable packs.
    if (missing) return pack;
    return std::unexpected("failed to read " + pack.path + ": " + os_error_text(data.error()));
  }
  missing = false;
  pack.data = std::move(*data);
  const auto fail = [&](const std::string& why) { return std::unexpected("failed to read " + pack.path + ": " + why); };
  const std::uint8_t* bytes = pack.data.data();
  const std::size_t size = pack.data.size();
  if (size < 12 || std::memcmp(bytes, "PACK", 4) != 0) return fail("not a pack");
  if (const std::uint32_t version = read_be32(bytes + 4); version != 2 && version != 3) {
    return fail("unsupported pack version " + std::to_string(version));
  }
  // A 12-byte header and a 20-byte checksum are the least a pack can hold; GitObjectReader
  // subtracts the 20 without a test of its own.
  if (size < 12 + 20) return fail("corrupt pack (truncated)");
  if (read_be32(bytes + 8) != pack.index.count()) return fail("corrupt pack (its index counts other objects)");
  // Compares the checksum stored at the pack's end with the one the index recorded; the entries
  // themselves are not hashed.
  if (std::memcmp(bytes + size - 20, pack.index.pack_checksum(), 20) != 0) {
    return fail("corrupt pack (its index is for another pack)");
  }
  return pack;
}

std::expected<void, std::string> add_packs(const std::string& objects_dir, std::vector<GitPack>& packs,
                                           std::vector<GitPack>& missing_packs) {
  const std::string dir = objects_dir + "/pack";
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) return {};  // no packs yet
  // Time of the pack, then path of its index; the path settles equal times, so the order does not
  // hang on readdir's.
  std::vector<std::pair<std::int64_t, std::string>> found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with("pack-") && name.ends_with(".idx")) {
      const std::string path = dir + "/" + std::string(name);
      found.emplace_back(modified_ns(path.substr(0, path.size() - 4) + ".pack"), path);
    }
  }
  ::closedir(listing);
  // As git looks, the newest first: recent objects are the likeliest asked for.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
  for (const auto& [time, path] : found) {
    bool missing = false;
    auto pack = open_pack(path, missing);
    if (!pack) return std::unexpected(std::move(pack.error()));
    (missing ? missing_packs : packs).push_back(std::move(*pack));
  }
  return {};
}

// The lines of objects/info/alternates: directories, absolute or relative
// to objects_dir; "#" starts a comment.
std::vector<std::string> alternates_of(const std::string& objects_dir) {
  std::vector<std::string> dirs;
  const int fd = ::open((objects_dir + "/info/alternates").c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return dirs;
  std::string text;
  read_all(fd, 0, text);
  ::close(fd);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its newline.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    dirs.push_back(line[0] == '/' ? line : objects_dir + "/" + line);
  }
  return dirs;
}

std::expected<void, std::string> add_object_dir(const std::string& dir, int depth, std::vector<std::string>& dirs,
                                                std::vector<GitPack>& packs, std::vector<GitPack>& missing_packs) {
  // Resolved first, so that one directory reached by two paths is taken once. That also ends
  // alternates that name each other, as the directory is noted before its own are followed.
  const std::string resolved = real_path(dir).value_or(dir);
  if (std::find(dirs.begin(), dirs.end(), resolved) != dirs.end()) return {};
  struct stat st;
  if (::stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // git skips an alternate that is not there; the repository's own
    // objects directory must be.
    if (depth == 0) return std::unexpected("failed to read " + dir + ": not a directory");
    return {};
  }
  dirs.push_back(resolved);
  if (auto added = add_packs(resolved, packs, missing_packs); !added) return added;
  // A directory at the last depth still gives its packs; only its alternates are left out.
  if (depth >= MAX_ALTERNATE_DEPTH) return {};
  for (const std::string& alternate : alternates_of(resolved)) {
    if (auto added = add_object_dir(alternate, depth + 1, dirs, packs, missing_packs); !added) return added;
  }
  return {};
}

}  // namespace

std::expected<GitObjectStore, std::string> open_git_object_store(const std::string& objects_dir) {
  GitObjectStore store;
  if (auto added = add_object_dir(objects_dir, 0, store.object_dirs_, store.packs_, store.missing_packs_); !added) {
    return std::unexpected(std::move(added.error()));
  }
  return store;
}

}  // namespace dirtally
