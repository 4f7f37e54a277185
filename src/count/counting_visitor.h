#pragma once
// The tally stage as a walk visitor: each entry passes the filter, each file
// the classifier, and what counts is tallied per directory and per language.
// Each directory's listing is tallied in per-thread space; the shared lock is
// taken at most once per directory, to record its files and subdirectories.
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "count/tallies.h"
#include "model.h"
#include "progress.h"
#include "read/file_reading.h"
#include "walk/disk.h"
#include "walk/failure.h"

namespace dirtally {

// What the tally stage keeps beyond the counts.
struct TallyOptions {
  bool count_lines = false;
  // Each directory's languages (ScanResult::dir_languages).
  bool keep_languages = false;
  // Each counted file (ScanResult::dir_files).
  bool keep_files = false;
  bool follow_symlinks = false;
  ScanProgress* progress = nullptr;
};

template <class Filter, class Classifier>
class CountingVisitor {
 public:
  struct DirState {
    DirIndex index = ROOT_DIR;
    typename Filter::State filter{};
  };

  struct Listing {
    typename Filter::Scratch filter{};
    DirTally tally{};
    std::vector<FileRecord> files{};
    DirIndex first_child = 0;
    FileReader reader{};
    void clear() {
      tally.clear();
      files.clear();
    }
  };

  CountingVisitor(const Filter& filter, const Classifier& classifier, const TallyOptions& options,
                  SharedTallies& shared, walk::WalkFailure& failure)
      : filter_(filter), classifier_(classifier), options_(options), shared_(shared), failure_(failure) {}

  static constexpr bool READS_MARKS = Filter::READS_MARKS;

  bool enter(Listing&, DirState& state, int dir_fd, const std::string& dir, const walk::ListingMarks& marks) {
    return filter_.enter(state.filter, dir_fd, dir, marks, failure_);
  }

  bool keep_dir(Listing& listing, const DirState& state, std::string_view name) {
    return filter_.keep(listing.filter, state.filter, name, true);
  }

  template <class File>
  [[gnu::always_inline]] bool file(Listing& listing, const DirState& state, const File& file) {
    const std::string_view name = file.name;
    if (!filter_.keep(listing.filter, state.filter, name, false)) return true;
    std::optional<Classified> classified;
    std::uint64_t lines = 0;
    if constexpr (Classifier::READS_CONTENT) {
      if (!classifier_.may_count(name)) return true;
      auto read = listing.reader.read_head(file, options_.follow_symlinks, options_.count_lines);
      count_read();
      if (!read) return fail(file, read.error());
      classified = classifier_.classify(name, read->head, read->size);
      lines = read->lines;
    } else {
      classified = classifier_.classify(name);
      if (classified && options_.count_lines) {
        auto read = listing.reader.count_lines(file, options_.follow_symlinks);
        count_read();
        if (!read) return fail(file, read.error());
        lines = *read;
      }
    }
    if (!classified) return true;
    listing.tally.add(classified->language, Tally{1, lines});
    if (options_.keep_files)
      listing.files.push_back(FileRecord{std::string(name), classified->language, classified->strategy, lines});
    return true;
  }

  bool leave(Listing& listing, const DirState& state, const std::vector<std::string_view>& subdirs) {
    if (ScanProgress* progress = options_.progress)
      progress->files.fetch_add(listing.tally.own.files, std::memory_order_relaxed);
    if (listing.tally.own.files == 0 && subdirs.empty()) return false;
    listing.first_child = shared_.record(state.index, listing.tally, subdirs, options_.keep_languages,
                                         options_.keep_files ? &listing.files : nullptr);
    return true;
  }

  DirState child(const Listing& listing, const DirState& state, std::string_view name, std::size_t i) const {
    return DirState{listing.first_child + static_cast<DirIndex>(i), filter_.child(state.filter, name)};
  }

 private:
  void count_read() {
    if (ScanProgress* progress = options_.progress) progress->files_read.fetch_add(1, std::memory_order_relaxed);
  }

  template <class File>
  bool fail(const File& file, const std::string& problem) {
    std::string path = file.dir;
    append_path_component(path, file.name);
    failure_.record(path, problem);
    return false;
  }

  const Filter& filter_;
  const Classifier& classifier_;
  const TallyOptions& options_;
  SharedTallies& shared_;
  walk::WalkFailure& failure_;
};

}  // namespace dirtally
