// The parallel walk: one task per directory on oneTBB's work-stealing pool.
//
// The hot path per entry is the listing itself: entry types come from d_type,
// and a metadata call is made only where the listing cannot tell (DT_UNKNOWN)
// or a link must be followed. Each task tallies its own directory and takes
// the shared lock at most once, to record its files and subdirectories.
//
// Starting the pool costs milliseconds (threads, and the libraries oneTBB
// loads), more than a small tree takes to walk; so the walk begins on the
// calling thread and hands its queue to the pool only once there is enough
// work to share.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>

#include <oneapi/tbb/task_group.h>

#include "scanner.h"
#include "scanner/extension_table.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace dirtally {

namespace {

struct ScanConfig {
  std::string root;
  ExtensionSet extensions;
  std::vector<std::string> excludes;
  std::vector<std::string> gitignore_patterns;
  std::vector<std::string_view> skip_dirs;
  bool follow_symlinks = false;
  bool hidden = false;

  // Each selected extension with the index of its language in language_names,
  // or NO_LANGUAGE; the language is a pure function of the extension, so it is
  // decided once here rather than per file.
  ExtensionTable extension_language;
  std::vector<std::string> language_names;
  // Bit n set when some skipped name is n bytes long: most names are ruled
  // out by their length alone.
  std::uint64_t skip_lengths = 0;
  // The process may search every directory (it holds CAP_DAC_OVERRIDE or
  // CAP_DAC_READ_SEARCH), so entries need no per-directory search check.
  bool searches_everywhere = false;
};

constexpr std::uint32_t NO_LANGUAGE = UINT32_MAX;

struct ScanState {
  std::mutex mutex;
  std::vector<DirData> dirs;
  std::unordered_set<std::string> visited;
  std::optional<std::string> error;
  std::uint64_t total_files = 0;
  // Matching files per index of ScanConfig::language_names.
  std::vector<std::uint64_t> language_counts;
};

class DirFd {
 public:
  explicit DirFd(int fd) : fd_(fd) {}
  ~DirFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A directory waiting to be listed. It is opened relative to its parent's
// descriptor, which its siblings share and the last of them closes: the
// kernel then looks up one name rather than the whole path again.
struct PendingDir {
  DirIndex index;
  std::string dir;
  std::string rel;
  std::shared_ptr<const DirFd> parent;
  // Where the directory's own name starts in dir.
  size_t name_offset = 0;
};

// Directories are walked from this queue on the calling thread until it holds
// this many, then the pool takes over.
constexpr size_t POOL_THRESHOLD = 32;

struct Walk {
  const ScanConfig& config;
  ScanState& state;
  std::atomic<bool>& stop_flag;
  tbb::task_group& group;
  // Set once the pool has taken over; before that, only the calling thread
  // touches the queue.
  bool parallel = false;
  std::deque<PendingDir> queue{};
};

// Per-thread space for listing one directory, reused from one to the next:
// a task runs to its end before its thread takes another, and nothing in it
// outlives the task.
struct ListingScratch {
  // The names of the subdirectories found, back to back, and each one's
  // (offset, length) in that text.
  std::string names;
  std::vector<std::pair<size_t, size_t>> subdirs;
  // (language index, files) of this directory; few languages share a directory.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> languages;
};

bool is_skipped_name(const ScanConfig& config, std::string_view name) {
  if (name.size() >= 64 || !((config.skip_lengths >> name.size()) & 1)) return false;
  return std::ranges::find(config.skip_dirs, name) != config.skip_dirs.end();
}

bool matches_any(const std::vector<std::string>& patterns, std::string_view text) {
  return std::ranges::any_of(patterns, [&](const std::string& p) { return simple_match(text, p); });
}

// The extension of a file name: the text after its last dot. None for names
// without a dot or whose only dot leads; empty for a trailing dot.
std::optional<std::string_view> file_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

void record_failure(Walk& walk, const std::string& dir, int error_number) {
  std::string message = "failed to read " + lossy_utf8(dir) + ": " + os_error_text(error_number);
  std::lock_guard lock(walk.state.mutex);
  if (!walk.state.error) walk.state.error = std::move(message);
  walk.stop_flag.store(true, std::memory_order_relaxed);
}

void scan_dir(Walk& walk, PendingDir task);

// The pool calls tasks as const; the task's state is moved out on that one call.
struct DirTask {
  Walk* walk;
  mutable PendingDir task;
  void operator()() const { scan_dir(*walk, std::move(task)); }
};

void spawn(Walk& walk, PendingDir task) {
  if (walk.parallel) {
    walk.group.run(DirTask{&walk, std::move(task)});
  } else {
    walk.queue.push_back(std::move(task));
  }
}

constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

int open_dir(const PendingDir& task) {
  if (!task.parent) return ::open(task.dir.c_str(), DIR_FLAGS);
  int fd = ::openat(task.parent->get(), task.dir.c_str() + task.name_offset, DIR_FLAGS);
  // Out of descriptors while many parents are held open: the full path works too.
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) fd = ::open(task.dir.c_str(), DIR_FLAGS);
  return fd;
}

void scan_dir(Walk& walk, PendingDir task) {
  if (walk.stop_flag.load(std::memory_order_relaxed)) return;
  const ScanConfig& config = walk.config;
  const DirIndex index = task.index;
  const std::string& dir = task.dir;
  const std::string& rel = task.rel;

  if (config.follow_symlinks) {
    // Claim the directory by its canonical path, so links that lead back
    // into the tree are not walked twice and loops end.
    std::string canonical = dir;
    if (char* resolved = ::realpath(dir.c_str(), nullptr)) {
      canonical = resolved;
      std::free(resolved);
    }
    std::lock_guard lock(walk.state.mutex);
    if (!walk.state.visited.insert(std::move(canonical)).second) return;
  }

  int raw_fd = open_dir(task);
  task.parent.reset();
  if (raw_fd < 0) {
    record_failure(walk, dir, errno);
    return;
  }
  // Shared with the subdirectories' tasks only if there are any.
  DirFd fd(raw_fd);

  const bool has_patterns = !config.excludes.empty() || !config.gitignore_patterns.empty();
  // A full path of PATH_MAX bytes or more cannot be looked up by the system;
  // such entries are dropped as their metadata read would fail.
  const size_t prefix_length = dir.size() + (dir.ends_with('/') ? 0 : 1);
  // Entries are looked up inside this directory, which needs search permission
  // on it; checked once, the first time an entry gets that far.
  std::optional<bool> searchable;
  std::uint64_t files_here = 0;
  static thread_local ListingScratch scratch;
  scratch.names.clear();
  scratch.subdirs.clear();
  scratch.languages.clear();
  auto& languages_here = scratch.languages;
  auto& subdirs = scratch.subdirs;
  const auto subdir_name = [](const std::pair<size_t, size_t>& at) {
    return std::string_view(scratch.names).substr(at.first, at.second);
  };
  std::string entry_rel;

  alignas(8) static thread_local char buffer[1 << 16];
  for (;;) {
    ssize_t got = ::getdents64(fd.get(), buffer, sizeof buffer);
    if (got <= 0) break;  // end of listing, or an error that ends it
    for (ssize_t offset = 0; offset < got;) {
      auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;

      if (!config.hidden && name.front() == '.') continue;
      if (is_skipped_name(config, name)) continue;
      if (has_patterns) {
        entry_rel.assign(rel);
        if (!entry_rel.empty()) entry_rel += '/';
        append_lossy_utf8(entry_rel, name);
        if (matches_any(config.excludes, entry_rel) || matches_any(config.gitignore_patterns, entry_rel)) continue;
      }
      if (prefix_length + name.size() >= PATH_MAX) continue;

      unsigned char type = entry->d_type;
      if (type == DT_UNKNOWN || (type == DT_LNK && config.follow_symlinks)) {
        struct stat st;
        int flags = config.follow_symlinks ? 0 : AT_SYMLINK_NOFOLLOW;
        if (::fstatat(fd.get(), entry->d_name, &st, flags) != 0) continue;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      } else if (type == DT_DIR || type == DT_REG) {
        if (!searchable && config.searches_everywhere) searchable = true;
        if (!searchable) {
          struct stat st;
          searchable = ::fstatat(fd.get(), ".", &st, 0) == 0;
        }
        if (!*searchable) continue;
      }

      if (type == DT_DIR) {
        subdirs.emplace_back(scratch.names.size(), name.size());
        scratch.names += name;
      } else if (type == DT_REG) {
        auto ext = file_extension(name);
        if (!ext) continue;
        const std::uint32_t* language = find_extension(config.extension_language, *ext);
        if (!language) continue;
        ++files_here;
        if (*language != NO_LANGUAGE) {
          auto found = std::ranges::find(languages_here, *language, &std::pair<std::uint32_t, std::uint64_t>::first);
          if (found == languages_here.end()) {
            languages_here.emplace_back(*language, 1);
          } else {
            ++found->second;
          }
        }
      }
    }
  }

  if (files_here == 0 && subdirs.empty()) return;
  std::ranges::sort(subdirs, {}, subdir_name);
  DirIndex first_child = 0;
  {
    std::lock_guard lock(walk.state.mutex);
    auto& dirs = walk.state.dirs;
    first_child = static_cast<DirIndex>(dirs.size());
    dirs[index].files += files_here;
    walk.state.total_files += files_here;
    for (const auto& [language, files] : languages_here) walk.state.language_counts[language] += files;
    dirs[index].children.reserve(subdirs.size());
    for (size_t i = 0; i < subdirs.size(); ++i) dirs[index].children.push_back(first_child + static_cast<DirIndex>(i));
    for (const auto& sub : subdirs) dirs.push_back(DirData{std::string(subdir_name(sub)), index, {}, 0});
  }
  if (subdirs.empty()) return;
  const auto shared_fd = std::make_shared<const DirFd>(fd.release());
  for (size_t i = 0; i < subdirs.size(); ++i) {
    const std::string_view name = subdir_name(subdirs[i]);
    PendingDir child{first_child + static_cast<DirIndex>(i), dir, {}, shared_fd, 0};
    append_path_component(child.dir, name);
    child.name_offset = child.dir.size() - name.size();
    if (has_patterns) {
      child.rel = rel;
      if (!child.rel.empty()) child.rel += '/';
      append_lossy_utf8(child.rel, name);
    }
    spawn(walk, std::move(child));
  }
}

bool can_search_everywhere() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  auto has = [&](int cap) { return (data[cap / 32].effective >> (cap % 32)) & 1u; };
  return has(CAP_DAC_OVERRIDE) || has(CAP_DAC_READ_SEARCH);
}

ScanConfig make_config(const std::string& root, const ScanOptions& options) {
  ScanConfig config;
  config.root = root;
  config.extensions = options.extensions;
  config.excludes = options.excludes;
  config.gitignore_patterns = options.gitignore_patterns;
  config.skip_dirs.assign(std::begin(DEFAULT_SKIP_DIRS), std::end(DEFAULT_SKIP_DIRS));
  for (std::string_view name : config.skip_dirs) config.skip_lengths |= std::uint64_t{1} << name.size();
  config.follow_symlinks = options.follow_symlinks;
  config.hidden = options.hidden;
  config.searches_everywhere = can_search_everywhere();

  std::unordered_map<std::string, std::uint32_t> language_index;
  std::vector<std::pair<std::string, std::uint32_t>> extension_language;
  for (const auto& ext : config.extensions) {
    std::uint32_t lang = NO_LANGUAGE;
    if (auto name = canonical_language_for_extension(ext)) {
      auto [it, added] = language_index.emplace(*name, static_cast<std::uint32_t>(config.language_names.size()));
      if (added) config.language_names.emplace_back(*name);
      lang = it->second;
    }
    extension_language.emplace_back(ext, lang);
  }
  config.extension_language = make_extension_table(extension_language);
  return config;
}

// Pending directories keep their parents open; let the walk use every
// descriptor the system allows this process.
void raise_open_file_limit() {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// The last component of the root, or "." for the file-system root.
std::string root_name(std::string_view root) {
  while (root.size() > 1 && root.ends_with('/')) root.remove_suffix(1);
  size_t slash = root.rfind('/');
  std::string_view name = slash == std::string_view::npos ? root : root.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return ".";
  return std::string(name);
}

}  // namespace

std::expected<ScanResult, std::string> scan_tree(const std::string& root, const ScanOptions& options) {
  const ScanConfig config = make_config(root, options);
  ScanState state;
  state.dirs.push_back(DirData{root_name(root), ROOT_DIR, {}, 0});
  state.language_counts.assign(config.language_names.size(), 0);
  std::atomic<bool> stop_flag{false};
  tbb::task_group group;
  Walk walk{config, state, stop_flag, group};

  raise_open_file_limit();
  walk.queue.push_back(PendingDir{ROOT_DIR, root, {}, nullptr, 0});
  while (!walk.queue.empty() && walk.queue.size() < POOL_THRESHOLD) {
    PendingDir next = std::move(walk.queue.front());
    walk.queue.pop_front();
    scan_dir(walk, std::move(next));
  }
  if (!walk.queue.empty()) {
    walk.parallel = true;
    group.run_and_wait([&] {
      for (auto& pending : walk.queue) spawn(walk, std::move(pending));
    });
  }

  if (state.error) return std::unexpected(std::move(*state.error));

  ScanResult result;
  result.root = root;
  result.dirs = std::move(state.dirs);
  result.total_files = state.total_files;
  for (size_t i = 0; i < state.language_counts.size(); ++i)
    if (state.language_counts[i] > 0) result.language_counts.emplace(config.language_names[i], state.language_counts[i]);
  for (size_t i = 1; i < result.dirs.size(); ++i)
    if (result.dirs[i].files > 0) ++result.dirs_with_files;
  return result;
}

}  // namespace dirtally
