#include "walk/disk.h"

#include <linux/capability.h>
#include <oneapi/tbb/task_arena.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/files.h"

namespace dirtally::walk {

namespace {
constexpr int DIR_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;
}  // namespace

DirFd::~DirFd() {
  if (fd_ >= 0) ::close(fd_);
}

int open_dir(const std::string& path, const DirFd* parent, std::size_t name_offset) {
  if (!parent) return ::open(path.c_str(), DIR_FLAGS);
  int fd = ::openat(parent->get(), path.c_str() + name_offset, DIR_FLAGS);
  // Out of descriptors while many parents are held open: the full path works too.
  if (fd < 0 && (errno == EMFILE || errno == ENFILE)) fd = ::open(path.c_str(), DIR_FLAGS);
  return fd;
}

unsigned char looked_up_entry_type(int dir_fd, const dirent64& entry, bool follow_symlinks, bool searches_everywhere,
                                   std::optional<bool>& searchable) {
  unsigned char type = entry.d_type;
  if (type == DT_UNKNOWN || (type == DT_LNK && follow_symlinks)) {
    struct stat st;
    int flags = follow_symlinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(dir_fd, entry.d_name, &st, flags) != 0) return DT_UNKNOWN;
    return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
  }
  if (type != DT_DIR && type != DT_REG) return type;
  if (!searchable && searches_everywhere) searchable = true;
  if (!searchable) {
    struct stat st;
    searchable = ::fstatat(dir_fd, ".", &st, 0) == 0;
  }
  return *searchable ? type : static_cast<unsigned char>(DT_UNKNOWN);
}

bool can_search_everywhere() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  auto has = [&](int cap) { return (data[cap / 32].effective >> (cap % 32)) & 1u; };
  return has(CAP_DAC_OVERRIDE) || has(CAP_DAC_READ_SEARCH);
}

void raise_open_file_limit() {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

std::string root_name(std::string_view root) {
  while (root.size() > 1 && root.ends_with('/')) root.remove_suffix(1);
  size_t slash = root.rfind('/');
  std::string_view name = slash == std::string_view::npos ? root : root.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return ".";
  return std::string(name);
}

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
// open. A walk that reads files (--lines, content detection) reads many at
// once, which pays off warm too: 38-40% less time on the Linux tree and the
// 1,000,000-file tree here.
int pool_threads(bool reads_files, bool waited) {
  constexpr int COLD_WALK_THREADS = 32;
  constexpr rlim_t DESCRIPTORS_PER_THREAD = 64;
  rlimit files{};
  if (!(reads_files || waited) || ::getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
  const auto threads = static_cast<int>(std::min<rlim_t>(COLD_WALK_THREADS, files.rlim_cur / DESCRIPTORS_PER_THREAD));
  return threads > tbb::this_task_arena::max_concurrency() ? threads : 0;
}

std::string canonical_dir(const std::string& dir) { return real_path(dir).value_or(dir); }

}  // namespace dirtally::walk
