// The parallel walk: one task per directory on oneTBB's work-stealing pool.
//
// The hot path per entry is the listing itself: entry types come from d_type,
// and a metadata call is made only where the listing cannot tell (DT_UNKNOWN)
// or a link must be followed. Each task tallies its own directory and takes
// the shared lock at most once, to record its files and subdirectories.
//
// Starting the pool's threads costs about half a millisecond each here, more
// than a small tree takes to walk; so the walk begins on the calling thread
// and hands its queue to the pool only once there is enough work to share.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

#include "lines/file_lines.h"
#include "scanner.h"
#include "scanner/extension_table.h"
#include "util/os_error.h"
#include "util/utf8.h"

namespace dirtally {

namespace {

struct ScanConfig {
  const ScanOptions& options;
  std::vector<std::string_view> skip_dirs{};
  // Bit n set when some skipped name is n bytes long: most names are ruled
  // out by their length alone.
  std::uint64_t skip_lengths = 0;
  // Selected extensions the language table does not know; they have no language.
  ExtensionTable others{};
  bool has_patterns = false;
  // The process may search every directory (it holds CAP_DAC_OVERRIDE or
  // CAP_DAC_READ_SEARCH), so entries need no per-directory search check.
  bool searches_everywhere = false;
};

struct ScanState {
  std::mutex mutex;
  std::vector<DirData> dirs;
  std::unordered_set<std::string> visited;
  std::optional<std::string> error;
  std::uint64_t total_files = 0;
  std::uint64_t total_lines = 0;
  // Matching files and their lines per language, indexed by LanguageId.
  std::vector<std::uint64_t> language_counts;
  std::vector<std::uint64_t> language_lines;
  // Indexed like dirs, when the directories' languages are kept.
  std::vector<std::vector<LanguageCount>> dir_languages;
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
  // This directory's languages; few languages share a directory.
  std::vector<LanguageCount> languages;
  std::uint64_t files = 0;
  std::uint64_t lines = 0;
  std::uint64_t entries = 0;
  // Where files are read when their lines are counted; sized on first use.
  std::vector<char> read_buffer;
  // Where the listing is read, on the heap: as thread-local data it would be
  // cleared at every thread's start, and at the process's, needed or not.
  std::unique_ptr<std::uint64_t[]> listing;
  // The entry's path relative to the root, when patterns need it.
  std::string entry_rel;

  void clear() {
    names.clear();
    subdirs.clear();
    languages.clear();
    files = 0;
    lines = 0;
    entries = 0;
  }
  std::string_view subdir_name(const std::pair<size_t, size_t>& at) const {
    return std::string_view(names).substr(at.first, at.second);
  }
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

// The language of a file that matches the selection (NO_LANGUAGE for an
// extension the table does not know); absent when it does not match.
std::optional<LanguageId> match_file(const ScanConfig& config, std::string_view name) {
  auto ext = file_extension(name);
  if (!ext) return std::nullopt;
  if (auto known = find_known_extension(*ext)) {
    if (!config.options.extensions.known[*known]) return std::nullopt;
    return extension_language(*known);
  }
  if (config.others.slots.empty() || !find_extension(config.others, *ext)) return std::nullopt;
  return NO_LANGUAGE;
}

// The first failure ends the walk; later ones are not reported.
void record_failure(Walk& walk, std::string_view path, std::string_view problem) {
  std::string message = "failed to read " + lossy_utf8(path) + ": " + std::string(problem);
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

// With links followed, a directory is walked once, under the first path that
// reaches it: links that lead back into the tree are not walked twice and loops end.
bool claim_directory(Walk& walk, const std::string& dir) {
  std::string canonical = dir;
  if (char* resolved = ::realpath(dir.c_str(), nullptr)) {
    canonical = resolved;
    std::free(resolved);
  }
  std::lock_guard lock(walk.state.mutex);
  return walk.state.visited.insert(std::move(canonical)).second;
}

// Whether an entry is walked at all: hidden names, the fixed skip list, the
// patterns, and names too long for the system to look up.
bool keep_entry(const ScanConfig& config, const PendingDir& task, std::string_view name, ListingScratch& scratch) {
  if (name == "." || name == "..") return false;
  if (!config.options.hidden && name.front() == '.') return false;
  if (is_skipped_name(config, name)) return false;
  if (config.has_patterns) {
    std::string& rel = scratch.entry_rel;
    rel.assign(task.rel);
    if (!rel.empty()) rel += '/';
    append_lossy_utf8(rel, name);
    if (matches_any(config.options.excludes, rel) || matches_any(config.options.gitignore_patterns, rel)) return false;
  }
  // A full path of PATH_MAX bytes or more cannot be looked up by the system;
  // such entries are dropped as their metadata read would fail.
  const size_t prefix_length = task.dir.size() + (task.dir.ends_with('/') ? 0 : 1);
  return prefix_length + name.size() < PATH_MAX;
}

// What an entry is: DT_DIR, DT_REG or something to pass over. The listing
// tells in the usual case; a metadata call is made only where it cannot.
// Entries are looked up inside the directory, which needs search permission
// on it; checked once per directory, the first time an entry gets that far.
unsigned char entry_type(const ScanConfig& config, int dir_fd, const dirent64& entry, std::optional<bool>& searchable) {
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN || (type == DT_LNK && config.options.follow_symlinks)) {
    struct stat st;
    int flags = config.options.follow_symlinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(dir_fd, entry.d_name, &st, flags) != 0) return DT_UNKNOWN;
    return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  if (type != DT_DIR && type != DT_REG) return type;
  if (!searchable && config.searches_everywhere) searchable = true;
  if (!searchable) {
    struct stat st;
    searchable = ::fstatat(dir_fd, ".", &st, 0) == 0;
  }
  return *searchable ? type : static_cast<unsigned char>(DT_UNKNOWN);
}

// Files are read in chunks of this size, so memory does not grow with a file;
// most source files take one read, and larger buffers read no faster here
// (64 KiB to 1 MiB alike). A walk that reads runs 32 threads, each with one.
constexpr size_t READ_BUFFER_SIZE = 64 << 10;

// The lines of a matching file; a file that cannot be read fails the walk.
std::optional<std::uint64_t> read_lines(Walk& walk, const PendingDir& task, int fd, const char* name,
                                        ListingScratch& scratch) {
  if (scratch.read_buffer.empty()) scratch.read_buffer.resize(READ_BUFFER_SIZE);
  auto lines = count_file_lines(fd, name, walk.config.options.follow_symlinks, scratch.read_buffer);
  if (ScanProgress* progress = walk.config.options.progress)
    progress->files_read.fetch_add(1, std::memory_order_relaxed);
  if (lines) return *lines;
  std::string path = task.dir;
  append_path_component(path, name);
  record_failure(walk, path, line_error_text(lines.error()));
  return std::nullopt;
}

void tally_file(ListingScratch& scratch, LanguageId language, std::uint64_t lines) {
  ++scratch.files;
  scratch.lines += lines;
  if (language == NO_LANGUAGE) return;
  auto& languages = scratch.languages;
  auto found = std::ranges::find(languages, language, &LanguageCount::language);
  if (found == languages.end()) found = languages.insert(languages.end(), LanguageCount{language});
  ++found->files;
  found->lines += lines;
}

// Lists the directory into the scratch space; the listing ends at its end or
// at an error that ends it. False when a file could not be read.
bool list_directory(Walk& walk, const PendingDir& task, int fd, ListingScratch& scratch) {
  const ScanConfig& config = walk.config;
  constexpr size_t LISTING_SIZE = 1 << 16;
  if (!scratch.listing) scratch.listing.reset(new std::uint64_t[LISTING_SIZE / sizeof(std::uint64_t)]);
  char* buffer = reinterpret_cast<char*>(scratch.listing.get());
  std::optional<bool> searchable;
  for (;;) {
    ssize_t got = ::getdents64(fd, buffer, LISTING_SIZE);
    if (got <= 0) return true;
    for (ssize_t offset = 0; offset < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      ++scratch.entries;
      std::string_view name(entry->d_name);
      if (!keep_entry(config, task, name, scratch)) continue;
      const unsigned char type = entry_type(config, fd, *entry, searchable);
      if (type == DT_DIR) {
        scratch.subdirs.emplace_back(scratch.names.size(), name.size());
        scratch.names += name;
      } else if (type == DT_REG) {
        auto language = match_file(config, name);
        if (!language) continue;
        std::uint64_t lines = 0;
        if (config.options.count_lines) {
          auto read = read_lines(walk, task, fd, entry->d_name, scratch);
          if (!read) return false;
          lines = *read;
        }
        tally_file(scratch, *language, lines);
      }
    }
  }
}

void report_progress(ScanProgress& progress, const ListingScratch& scratch) {
  progress.directories.fetch_add(1, std::memory_order_relaxed);
  progress.entries.fetch_add(scratch.entries, std::memory_order_relaxed);
  progress.files.fetch_add(scratch.files, std::memory_order_relaxed);
}

// Adds the directory's files and its subdirectories, in name order, to the
// shared state under the one lock; returns the index of the first subdirectory.
DirIndex record_directory(Walk& walk, DirIndex index, ListingScratch& scratch) {
  std::ranges::sort(scratch.subdirs, {}, [&](const auto& at) { return scratch.subdir_name(at); });
  std::lock_guard lock(walk.state.mutex);
  auto& dirs = walk.state.dirs;
  const auto first_child = static_cast<DirIndex>(dirs.size());
  dirs[index].files += scratch.files;
  dirs[index].lines += scratch.lines;
  walk.state.total_files += scratch.files;
  walk.state.total_lines += scratch.lines;
  for (const auto& tally : scratch.languages) {
    walk.state.language_counts[tally.language] += tally.files;
    walk.state.language_lines[tally.language] += tally.lines;
  }
  dirs[index].children.reserve(scratch.subdirs.size());
  for (size_t i = 0; i < scratch.subdirs.size(); ++i)
    dirs[index].children.push_back(first_child + static_cast<DirIndex>(i));
  for (const auto& sub : scratch.subdirs) dirs.push_back(DirData{std::string(scratch.subdir_name(sub)), index, {}, 0});
  if (walk.config.options.dir_languages) {
    walk.state.dir_languages.resize(dirs.size());
    walk.state.dir_languages[index] = scratch.languages;
  }
  return first_child;
}

// One task per subdirectory; they share this directory's descriptor.
void queue_subdirectories(Walk& walk, const PendingDir& task, DirFd& fd, DirIndex first_child,
                          const ListingScratch& scratch) {
  const auto shared_fd = std::make_shared<const DirFd>(fd.release());
  for (size_t i = 0; i < scratch.subdirs.size(); ++i) {
    const std::string_view name = scratch.subdir_name(scratch.subdirs[i]);
    PendingDir child{first_child + static_cast<DirIndex>(i), task.dir, {}, shared_fd, 0};
    append_path_component(child.dir, name);
    child.name_offset = child.dir.size() - name.size();
    if (walk.config.has_patterns) {
      child.rel = task.rel;
      if (!child.rel.empty()) child.rel += '/';
      append_lossy_utf8(child.rel, name);
    }
    spawn(walk, std::move(child));
  }
}

void scan_dir(Walk& walk, PendingDir task) {
  if (walk.stop_flag.load(std::memory_order_relaxed)) return;
  if (walk.config.options.follow_symlinks && !claim_directory(walk, task.dir)) return;
  const int raw_fd = open_dir(task);
  task.parent.reset();
  if (raw_fd < 0) return record_failure(walk, task.dir, os_error_text(errno));
  DirFd fd(raw_fd);

  static thread_local ListingScratch scratch;
  scratch.clear();
  if (!list_directory(walk, task, fd.get(), scratch)) return;
  if (ScanProgress* progress = walk.config.options.progress) report_progress(*progress, scratch);
  if (scratch.files == 0 && scratch.subdirs.empty()) return;
  const DirIndex first_child = record_directory(walk, task.index, scratch);
  if (!scratch.subdirs.empty()) queue_subdirectories(walk, task, fd, first_child, scratch);
}

bool can_search_everywhere() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  auto has = [&](int cap) { return (data[cap / 32].effective >> (cap % 32)) & 1u; };
  return has(CAP_DAC_OVERRIDE) || has(CAP_DAC_READ_SEARCH);
}

ScanConfig make_config(const ScanOptions& options) {
  ScanConfig config{options, {std::begin(DEFAULT_SKIP_DIRS), std::end(DEFAULT_SKIP_DIRS)}};
  for (std::string_view name : config.skip_dirs) config.skip_lengths |= std::uint64_t{1} << name.size();
  if (!options.extensions.others.empty()) {
    std::vector<std::pair<std::string, std::uint32_t>> others;
    for (const auto& ext : options.extensions.others) others.emplace_back(ext, NO_LANGUAGE);
    config.others = make_extension_table(others);
  }
  config.has_patterns = !options.excludes.empty() || !options.gitignore_patterns.empty();
  config.searches_everywhere = can_search_everywhere();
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

// Voluntary context switches of the calling thread: it sleeps when a listing
// or a read waits on the device.
long thread_sleeps() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// With cold caches each listing waits on the device, and one thread per core
// keeps only that many reads in flight; 32 threads walk a cold tree about
// twice as fast here (bench/cold.sh). Each extra thread costs a warm walk its
// start-up (about half a millisecond here) and gains it nothing, so they are
// taken only when the first directories had to be waited for: the calling
// thread, alone until then, slept. A thread may hold open the directories on
// its path down the tree, so each gets 64 of the descriptors the process may
// open. With --lines the walk reads every matching file, and reading many
// at once pays off warm too: 38-40% less time on the Linux tree and the
// 1,000,000-file tree here. 0: the default pool.
int cold_walk_threads(bool waited) {
  constexpr int COLD_WALK_THREADS = 32;
  constexpr rlim_t DESCRIPTORS_PER_THREAD = 64;
  rlimit files{};
  if (!waited || ::getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
  const auto threads = static_cast<int>(std::min<rlim_t>(COLD_WALK_THREADS, files.rlim_cur / DESCRIPTORS_PER_THREAD));
  return threads > tbb::this_task_arena::max_concurrency() ? threads : 0;
}

// The queued directories and everything below them, on the pool.
void walk_in_parallel(Walk& walk, int threads) {
  walk.parallel = true;
  const auto run = [&] {
    walk.group.run_and_wait([&] {
      for (auto& pending : walk.queue) spawn(walk, std::move(pending));
    });
  };
  if (threads == 0) return run();
  tbb::global_control allowed(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));
  tbb::task_arena arena(threads);
  arena.execute(run);
}

// The walk's records, as the reports read them.
ScanResult collect_result(ScanState& state, const std::string& root, const ScanOptions& options) {
  ScanResult result;
  result.root = root;
  result.dirs = std::move(state.dirs);
  if (options.dir_languages) {
    result.dir_languages = std::move(state.dir_languages);
    result.dir_languages.resize(result.dirs.size());
  }
  result.total_files = state.total_files;
  result.total_lines = state.total_lines;
  for (size_t i = 0; i < state.language_counts.size(); ++i)
    if (state.language_counts[i] > 0) {
      const auto name = language_name(static_cast<LanguageId>(i));
      result.language_counts.emplace(name, state.language_counts[i]);
      if (options.count_lines) result.language_lines.emplace(name, state.language_lines[i]);
    }
  for (size_t i = 1; i < result.dirs.size(); ++i)
    if (result.dirs[i].files > 0) ++result.dirs_with_files;
  return result;
}

}  // namespace

std::expected<ScanResult, std::string> scan_tree(const std::string& root, const ScanOptions& options) {
  const ScanConfig config = make_config(options);
  ScanState state;
  state.dirs.push_back(DirData{root_name(root), ROOT_DIR, {}, 0});
  state.language_counts.assign(language_count(), 0);
  state.language_lines.assign(language_count(), 0);
  std::atomic<bool> stop_flag{false};
  tbb::task_group group;
  Walk walk{config, state, stop_flag, group};

  raise_open_file_limit();
  const long sleeps_before = thread_sleeps();
  walk.queue.push_back(PendingDir{ROOT_DIR, root, {}, nullptr, 0});
  while (!walk.queue.empty() && walk.queue.size() < POOL_THRESHOLD) {
    PendingDir next = std::move(walk.queue.front());
    walk.queue.pop_front();
    scan_dir(walk, std::move(next));
  }
  if (!walk.queue.empty())
    walk_in_parallel(walk, cold_walk_threads(options.count_lines || thread_sleeps() > sleeps_before));

  if (state.error) return std::unexpected(std::move(*state.error));
  return collect_result(state, root, options);
}

}  // namespace dirtally
