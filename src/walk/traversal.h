#pragma once
// The parallel disk walk as a library behind a visitor: one task per
// directory on oneTBB's work-stealing pool. The walk opens, lists, types and
// queues; what is done with each entry is the visitor's. Dispatch is static,
// so the visitor's calls inline into the listing loop.
//
// A visitor V provides:
//   V::DirState   what a directory hands its subdirectories (filter state,
//                 arena index); moved into each child's task
//   V::Listing    per-thread space for one directory, with clear(); a task
//                 runs to its end before its thread takes another
//   bool enter(Listing&, DirState&, int dir_fd, const std::string& dir, const ListingMarks&)
//                 the directory is open, before its entries are handed on
//                 (it may read a file in it); false ends the walk after a
//                 recorded failure
//   V::READS_MARKS  true when enter wants the marks: the walk then reads a
//                 listing that fits in two buffers whole before entering
//   bool keep_dir(Listing&, const DirState&, std::string_view name)
//   bool file(Listing&, const DirState&, const DiskFile&)
//                 a regular file; false ends the walk after a recorded failure
//   void other(Listing&, const DirState&, std::string_view name, Reason reason)
//                 an entry the walk passes over: a link not followed, a
//                 special file, one that cannot be examined, a path too long
//   bool leave(Listing&, const DirState&, const std::vector<std::string_view>& subdirs)
//                 the listing is done; subdirs in name order; true to walk them
//   DirState child(const Listing&, const DirState&, std::string_view name, std::size_t i)
//   void pool_starts()
//                 the calling thread, alone so far, is about to hand the queue
//                 to the pool: the tree is not a small one
//
// The hot path per entry is the listing itself: entry types come from d_type,
// and a metadata call is made only where the listing cannot tell (DT_UNKNOWN)
// or a link must be followed.
//
// Starting the pool's threads costs about half a millisecond each here, more
// than a small tree takes to walk; so the walk begins on the calling thread
// and hands its queue to the pool only once there is enough work to share.
#include <limits.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "filter/reason.h"
#include "model.h"
#include "progress.h"
#include "walk/disk.h"
#include "walk/failure.h"

namespace dirtally::walk {

// A regular file as the visitor sees it: its name inside an open directory.
struct DiskFile {
  int dir_fd;
  // The name, NUL-terminated for the system calls.
  std::string_view name;
  // The directory's full path, for messages.
  const std::string& dir;
};

struct DiskWalkOptions {
  bool follow_symlinks = false;
  // The visitor reads files, so more threads pay off even warm.
  bool reads_files = false;
  ScanProgress* progress = nullptr;
};

template <class Visitor>
class DiskWalk {
 public:
  DiskWalk(const DiskWalkOptions& options, Visitor& visitor, WalkFailure& failure)
      : options_(options), visitor_(visitor), failure_(failure), searches_everywhere_(can_search_everywhere()) {}

  // Walks everything below root, an absolute path, starting with root_state.
  void run(const std::string& root, typename Visitor::DirState root_state) {
    raise_open_file_limit();
    const long sleeps_before = thread_sleeps();
    queue_.push_back(Pending{std::move(root_state), root, nullptr, 0});
    while (!queue_.empty() && queue_.size() < POOL_THRESHOLD) {
      Pending next = std::move(queue_.front());
      queue_.pop_front();
      scan_dir(std::move(next));
    }
    if (queue_.empty()) return;
    visitor_.pool_starts();
    in_parallel(pool_threads(options_.reads_files, thread_sleeps() > sleeps_before));
  }

 private:
  // A directory waiting to be listed. It is opened relative to its parent's
  // descriptor, which its siblings share and the last of them closes.
  struct Pending {
    typename Visitor::DirState state;
    std::string dir;
    std::shared_ptr<const DirFd> parent;
    // Where the directory's own name starts in dir.
    std::size_t name_offset = 0;
  };

  // Per-thread space for the listing itself.
  struct Scratch {
    // The names of the subdirectories found, back to back, and each one's
    // (offset, length) in that text.
    std::string names;
    std::vector<std::pair<std::size_t, std::size_t>> subdirs;
    std::vector<std::string_view> sorted;
    std::uint64_t entries = 0;
    // Where the listing is read, on the heap: as thread-local data it would
    // be cleared at every thread's start, and at the process's, needed or not.
    std::unique_ptr<std::uint64_t[]> listing;
    // The second part of a listing read ahead for its marks.
    std::unique_ptr<std::uint64_t[]> ahead;
  };

  // The pool calls tasks as const; the task's state is moved out on that one call.
  struct Task {
    DiskWalk* walk;
    mutable Pending pending;
    void operator()() const { walk->scan_dir(std::move(pending)); }
  };

  // Directories are walked from the queue on the calling thread until it
  // holds this many, then the pool takes over.
  static constexpr std::size_t POOL_THRESHOLD = 32;
  static constexpr std::size_t LISTING_SIZE = 1 << 16;

  void spawn(Pending pending) {
    if (parallel_) {
      group_.run(Task{this, std::move(pending)});
    } else {
      queue_.push_back(std::move(pending));
    }
  }

  // With links followed, a directory is walked once, under the first path
  // that reaches it: links that lead back into the tree are not walked twice
  // and loops end.
  bool claim_directory(const std::string& dir) {
    std::string canonical = canonical_dir(dir);
    std::lock_guard lock(visited_mutex_);
    return visited_.insert(std::move(canonical)).second;
  }

  void scan_dir(Pending task) {
    if (failure_.stopped()) return;
    if (options_.follow_symlinks && !claim_directory(task.dir)) return;
    const int raw_fd = open_dir(task.dir, task.parent.get(), task.name_offset);
    task.parent.reset();
    if (raw_fd < 0) return failure_.record_read(task.dir, errno);
    DirFd fd(raw_fd);

    static thread_local Scratch scratch;
    static thread_local typename Visitor::Listing listing;
    scratch.names.clear();
    scratch.subdirs.clear();
    scratch.entries = 0;
    listing.clear();
    if (!list_directory(task, fd.get(), scratch, listing)) return;
    if (ScanProgress* progress = options_.progress) {
      progress->directories.fetch_add(1, std::memory_order_relaxed);
      progress->entries.fetch_add(scratch.entries, std::memory_order_relaxed);
    }
    std::ranges::sort(scratch.subdirs, {}, [&](const auto& at) { return subdir_name(scratch, at); });
    scratch.sorted.clear();
    for (const auto& at : scratch.subdirs) scratch.sorted.push_back(subdir_name(scratch, at));
    if (!visitor_.leave(listing, task.state, scratch.sorted) || scratch.sorted.empty()) return;
    queue_subdirectories(task, fd, scratch, listing);
  }

  // Why an entry that is neither a directory nor a regular file is passed over.
  static Reason passed_over(unsigned char listed, unsigned char looked_up) {
    if (listed == DT_LNK) return Reason::Link;
    if (looked_up == DT_UNKNOWN) return Reason::Unreadable;
    return Reason::Special;
  }

  static std::string_view subdir_name(const Scratch& scratch, const std::pair<std::size_t, std::size_t>& at) {
    return std::string_view(scratch.names).substr(at.first, at.second);
  }

  static char* buffer_of(std::unique_ptr<std::uint64_t[]>& buffer) {
    if (!buffer) buffer.reset(new std::uint64_t[LISTING_SIZE / sizeof(std::uint64_t)]);
    return reinterpret_cast<char*>(buffer.get());
  }

  static void mark(ListingMarks& marks, const char* buffer, ssize_t got) {
    for (ssize_t offset = 0; offset < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      const std::string_view name(entry->d_name);
      marks.gitignore = marks.gitignore || name == ".gitignore";
      marks.git = marks.git || name == ".git";
    }
  }

  // Enters the directory and lists it; the listing ends at its end or at an
  // error that ends it. False when the visitor failed.
  bool list_directory(Pending& task, int fd, Scratch& scratch, typename Visitor::Listing& listing) {
    char* buffer = buffer_of(scratch.listing);
    // A full path of PATH_MAX bytes or more cannot be looked up by the
    // system; such entries are dropped as their metadata read would fail.
    const std::size_t prefix_length = task.dir.size() + (task.dir.ends_with('/') ? 0 : 1);
    std::optional<bool> searchable;
    ListingMarks marks;
    ssize_t got = 0;
    if constexpr (Visitor::READS_MARKS) {
      // The call that finds a listing's end is made anyway: a listing that
      // ends within two reads is marked whole before it is handed on.
      got = ::getdents64(fd, buffer, LISTING_SIZE);
      char* ahead = buffer_of(scratch.ahead);
      const ssize_t more = got > 0 ? ::getdents64(fd, ahead, LISTING_SIZE) : 0;
      if (more <= 0) {
        marks.known = true;
        mark(marks, buffer, got);
      }
      if (!visitor_.enter(listing, task.state, fd, task.dir, marks)) return false;
      if (got <= 0) return true;
      if (!list_entries(task, fd, buffer, got, prefix_length, searchable, scratch, listing)) return false;
      if (more <= 0) return true;
      if (!list_entries(task, fd, ahead, more, prefix_length, searchable, scratch, listing)) return false;
    } else {
      if (!visitor_.enter(listing, task.state, fd, task.dir, marks)) return false;
    }
    for (;;) {
      got = ::getdents64(fd, buffer, LISTING_SIZE);
      if (got <= 0) return true;
      if (!list_entries(task, fd, buffer, got, prefix_length, searchable, scratch, listing)) return false;
    }
  }

  // The entries of one read. False when the visitor failed on a file.
  bool list_entries(const Pending& task, int fd, const char* buffer, ssize_t got, std::size_t prefix_length,
                    std::optional<bool>& searchable, Scratch& scratch, typename Visitor::Listing& listing) {
    for (ssize_t offset = 0; offset < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      ++scratch.entries;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      if (prefix_length + name.size() >= PATH_MAX) {
        visitor_.other(listing, task.state, name, Reason::TooLong);
        continue;
      }
      const unsigned char type = entry_type(fd, *entry, options_.follow_symlinks, searches_everywhere_, searchable);
      if (type == DT_DIR) {
        if (!visitor_.keep_dir(listing, task.state, name)) continue;
        scratch.subdirs.emplace_back(scratch.names.size(), name.size());
        scratch.names += name;
      } else if (type == DT_REG) {
        if (!visitor_.file(listing, task.state, DiskFile{fd, name, task.dir})) return false;
      } else {
        visitor_.other(listing, task.state, name, passed_over(entry->d_type, type));
      }
    }
    return true;
  }

  // One task per subdirectory; they share this directory's descriptor.
  void queue_subdirectories(const Pending& task, DirFd& fd, const Scratch& scratch,
                            const typename Visitor::Listing& listing) {
    const auto shared_fd = std::make_shared<const DirFd>(fd.release());
    for (std::size_t i = 0; i < scratch.sorted.size(); ++i) {
      const std::string_view name = scratch.sorted[i];
      Pending child{visitor_.child(listing, task.state, name, i), {}, shared_fd, 0};
      // Made at its full size at once: a copy then an append would allocate twice.
      child.dir.reserve(task.dir.size() + 1 + name.size());
      child.dir = task.dir;
      append_path_component(child.dir, name);
      child.name_offset = child.dir.size() - name.size();
      spawn(std::move(child));
    }
  }

  // The queued directories and everything below them, on the pool.
  void in_parallel(int threads) {
    parallel_ = true;
    const auto run_all = [&] {
      group_.run_and_wait([&] {
        for (auto& pending : queue_) spawn(std::move(pending));
      });
    };
    if (threads == 0) return run_all();
    tbb::global_control allowed(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    tbb::task_arena arena(threads);
    arena.execute(run_all);
  }

  const DiskWalkOptions& options_;
  Visitor& visitor_;
  WalkFailure& failure_;
  const bool searches_everywhere_;
  tbb::task_group group_;
  // Set once the pool has taken over; before that, only the calling thread
  // touches the queue.
  bool parallel_ = false;
  std::deque<Pending> queue_;
  std::mutex visited_mutex_;
  std::unordered_set<std::string> visited_;
};

}  // namespace dirtally::walk
