#pragma once
// The parts of the disk walk that do not depend on what is done with the
// entries: opening directories, telling entry types, descriptor limits and
// the choice of pool size.
#include <dirent.h>
#include <fcntl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace dirtally::walk {

class DirFd {
 public:
  explicit DirFd(int fd) : fd_(fd) {}
  ~DirFd();
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// What a directory's listing says of the two names the --git filter looks
// for, so that it need not ask the system. Not known when the listing is too
// long to hold before its entries are handed on.
struct ListingMarks {
  bool known = false;
  bool gitignore = false;
  bool git = false;
};

// Opens a directory relative to its parent's descriptor when there is one
// (the kernel then looks up one name rather than the whole path again), by
// its full path otherwise or when descriptors run out. -1 with errno set.
int open_dir(const std::string& path, const DirFd* parent, std::size_t name_offset);

// What an entry is: DT_DIR, DT_REG or something to pass over. The listing
// tells in the usual case; a metadata call is made only where it cannot.
// Entries are looked up inside the directory, which needs search permission
// on it; checked once per directory, the first time an entry gets that far.
unsigned char looked_up_entry_type(int dir_fd, const dirent64& entry, bool follow_symlinks, bool searches_everywhere,
                                   std::optional<bool>& searchable);
// Inline for the usual case, a directory or a file in a directory that may
// be searched: it runs once per entry.
inline unsigned char entry_type(int dir_fd, const dirent64& entry, bool follow_symlinks, bool searches_everywhere,
                                std::optional<bool>& searchable) {
  const unsigned char type = entry.d_type;
  if ((type == DT_DIR || type == DT_REG) && (searches_everywhere || searchable.value_or(false))) return type;
  return looked_up_entry_type(dir_fd, entry, follow_symlinks, searches_everywhere, searchable);
}

// Whether the process may search every directory (it holds CAP_DAC_OVERRIDE
// or CAP_DAC_READ_SEARCH), so entries need no per-directory search check.
bool can_search_everywhere();

// Pending directories keep their parents open; let the walk use every
// descriptor the system allows this process.
void raise_open_file_limit();

// The last component of the root, or "." for the file-system root.
std::string root_name(std::string_view root);

// Voluntary context switches of the calling thread: it sleeps when a listing
// or a read waits on the device.
long thread_sleeps();

// How many threads the pool should run: 0 for the default, more when the
// walk waits on the device (see disk.cpp).
int pool_threads(bool reads_files, bool waited);

// The realpath of a directory, or the path itself when it cannot be resolved.
std::string canonical_dir(const std::string& dir);

}  // namespace dirtally::walk
