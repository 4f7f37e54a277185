#pragma once
// The tally stage as a walk visitor: each entry passes the filter, each file
// the per-file stage, and what counts is tallied per directory and language.
// Each directory's listing is tallied in per-thread space; the shared lock is
// taken at most once per directory, to record its files and subdirectories.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "count/file_stage.h"
#include "count/tallies.h"
#include "filter/index_match.h"
#include "model.h"
#include "plan.h"
#include "progress.h"
#include "read/file_reading.h"
#include "walk/disk.h"
#include "walk/failure.h"

namespace dirtally {

// A file on disk as the per-file stage reads it; nothing is remembered, as
// each path is met once.
template <class File>
struct DiskContent {
  FileReader& reader;
  const File& file;
  const CountPlan& count;
  const DiskPlan& disk;
  // The directory's path from the top of the repository, when the rules see
  // paths.
  std::string_view rules_dir;

  std::string_view path(std::string_view name) {
    static thread_local std::string joined;
    joined.assign(rules_dir);
    if (!joined.empty()) joined += '/';
    joined += name;
    return joined;
  }

  std::expected<ContentRead, std::string> read(const ContentNeeds& needs) {
    if (needs.head) {
      auto got = reader.read_head(file, disk.follow_symlinks, needs.lines);
      counted_read();
      if (!got) return std::unexpected(std::move(got.error()));
      return ContentRead{got->head, got->size, got->lines};
    }
    ContentRead read;
    if (needs.lines) {
      auto lines = reader.count_lines(file, disk.follow_symlinks, &read.size);
      counted_read();
      if (!lines) return std::unexpected(std::move(lines.error()));
      read.lines = *lines;
    } else if (needs.size) {
      auto size = FileReader::size(file, disk.follow_symlinks);
      if (!size) return std::unexpected(std::move(size.error()));
      read.size = *size;
    }
    return read;
  }
  // A file larger than its head is read again for its line kinds.
  std::expected<sloc::LineKinds, std::string> kinds(const sloc::Syntax* syntax, std::uint64_t size) {
    counted_read();
    return reader.count_kinds(file, disk.follow_symlinks, syntax, size);
  }
  static constexpr const std::optional<CountedFile>* recall(std::string_view) { return nullptr; }
  static constexpr void remember(std::string_view, const std::optional<CountedFile>&) {}

 private:
  void counted_read() {
    if (ScanProgress* progress = count.progress) progress->files_read.fetch_add(1, std::memory_order_relaxed);
  }
};

// The directory state's path when no rule sees paths: nothing.
struct NoPath {
  NoPath() = default;
  explicit NoPath(const std::string&) {}
};

template <class Filter, class Classifier>
class CountingVisitor {
 public:
  struct DirState {
    DirIndex index = ROOT_DIR;
    typename Filter::State filter{};
    // From the top of the repository, kept only when the rules see paths.
    [[no_unique_address]] std::conditional_t<needs_path<Classifier>(), std::string, NoPath> rules_dir{};
  };

  struct Listing {
    typename Filter::Scratch filter{};
    IndexAccount index{};
    DirTally tally{};
    std::vector<FileRecord> files{};
    std::vector<LeftOut> left_out{};
    DirIndex first_child = 0;
    FileReader reader{};
    void clear() {
      tally.clear();
      files.clear();
      left_out.clear();
      index.clear();
    }
  };

  CountingVisitor(const Filter& filter, const Classifier& classifier, const CountPlan& count, const DiskPlan& disk,
                  SharedTallies& shared, walk::WalkFailure& failure)
      : filter_(filter),
        stage_(classifier, count.measures),
        count_(count),
        disk_(disk),
        shared_(shared),
        failure_(failure),
        matching_(index_match_of(filter) != IndexMatch::None) {}

  static constexpr bool READS_MARKS = Filter::READS_MARKS;

  bool enter(Listing&, DirState& state, int dir_fd, const std::string& dir, const walk::ListingMarks& marks) {
    return filter_.enter(state.filter, dir_fd, dir, marks, failure_);
  }

  bool keep_dir(Listing& listing, const DirState& state, std::string_view name) {
    const Reason reason = filter_.verdict(listing.filter, state.filter, name, true);
    if constexpr (MATCHES_INDEX)
      if (matching_) [[unlikely]]
        filter_.match_dir(listing.index, state.filter, name, reason);
    if (reason == Reason::Kept) return true;
    left_out(listing, name, {reason, NO_LANGUAGE}, true);
    return false;
  }

  template <class File>
  [[gnu::always_inline]] bool file(Listing& listing, const DirState& state, const File& file) {
    const Reason reason = filter_.verdict(listing.filter, state.filter, file.name, false);
    if constexpr (MATCHES_INDEX)
      if (matching_) [[unlikely]]
        return file_matched(listing, state, file, reason);
    if (reason != Reason::Kept) {
      left_out(listing, file.name, {reason, NO_LANGUAGE}, false);
      return true;
    }
    return kept_file(listing, state, file);
  }

  // A file the filter kept, through the per-file stage.
  template <class File>
  [[gnu::always_inline]] bool kept_file(Listing& listing, const DirState& state, const File& file) {
    const std::string_view name = file.name;
    NotCounted why;
    if constexpr (!Classifier::READS_CONTENT && !needs_path<Classifier>()) {
      if (!stage_.reads_content()) return by_name(listing, name, why);
      return read_named(listing, state, file, why);
    }
    DiskContent<File> content{listing.reader, file, count_, disk_, rules_dir_of(state)};
    auto counted = stage_.file(name, content, count_.keep_left_out ? &why : nullptr);
    if (!counted) return fail(file, counted.error());
    if (!*counted) {
      left_out(listing, name, why, false);
      return true;
    }
    tally_file(listing, name, **counted);
    return true;
  }

  // A file with the listing measured against the index; its metadata is
  // read after its contents, so that a change while it is read shows.
  template <class File>
  [[gnu::noinline]] bool file_matched(Listing& listing, const DirState& state, const File& file, Reason reason) {
    const std::string_view name = file.name;
    if (reason != Reason::Kept) {
      filter_.match_file(listing.index, state.filter, name, reason, nullptr);
      left_out(listing, name, {reason, NO_LANGUAGE}, false);
      return true;
    }
    if (!kept_file(listing, state, file)) return false;
    struct stat st;
    const bool stated = filter_.index_match() == IndexMatch::Contents &&
                        ::fstatat(file.dir_fd, name.data(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    filter_.match_file(listing.index, state.filter, name, Reason::Kept, stated ? &st : nullptr);
    return true;
  }

  bool leave(Listing& listing, const DirState& state, const std::vector<std::string_view>& subdirs) {
    if (ScanProgress* progress = count_.progress)
      progress->files.fetch_add(listing.tally.own.files(), std::memory_order_relaxed);
    if constexpr (MATCHES_INDEX)
      if (matching_) [[unlikely]]
        listing.tally.matches_index = filter_.matches(listing.index, state.filter);
    if (listing.tally.own.files() == 0 && subdirs.empty() && listing.left_out.empty() && !listing.tally.matches_index)
      return false;
    listing.first_child = shared_.record(state.index, listing.tally, subdirs, count_.keep_languages,
                                         count_.keep_files ? &listing.files : nullptr,
                                         count_.keep_left_out ? &listing.left_out : nullptr);
    return true;
  }

  // A run that reads files, with a classifier that reads none: the name says
  // whether a file counts before anything about it is read.
  template <class File>
  [[gnu::always_inline]] bool read_named(Listing& listing, const DirState& state, const File& file, NotCounted& why) {
    const std::string_view name = file.name;
    const auto classified = stage_.by_name(name, count_.keep_left_out ? &why : nullptr);
    if (!classified) {
      left_out(listing, name, why, false);
      return true;
    }
    DiskContent<File> content{listing.reader, file, count_, disk_, rules_dir_of(state)};
    auto counted = stage_.measure_named(*classified, content);
    if (!counted) return fail(file, counted.error());
    tally_file(listing, name, *counted);
    return true;
  }

  // A counted file in its directory's tally, and in the file list when kept.
  [[gnu::always_inline]] void tally_file(Listing& listing, std::string_view name, const CountedFile& counted) {
    listing.tally.add(counted.classified.language, counted.tally);
    if (count_.keep_files)
      listing.files.push_back(
          FileRecord{std::string(name), counted.classified.language, counted.classified.strategy, counted.tally});
  }

  // The hot path of a run that reads nothing: a name, its language, a count.
  [[gnu::always_inline]] bool by_name(Listing& listing, std::string_view name, NotCounted& why) {
    const auto classified = stage_.by_name(name, count_.keep_left_out ? &why : nullptr);
    if (!classified) {
      left_out(listing, name, why, false);
      return true;
    }
    listing.tally.add_file(classified->language);
    if (count_.keep_files)
      listing.files.push_back(
          FileRecord{std::string(name), classified->language, classified->strategy, Tally::one_file()});
    return true;
  }

  // An entry the walk itself passes over: a link, a special file, one that
  // cannot be examined or whose path is too long.
  void other(Listing& listing, const DirState& state, std::string_view name, Reason reason) {
    if constexpr (MATCHES_INDEX)
      if (matching_) [[unlikely]]
        filter_.match_other(listing.index, state.filter, name, reason);
    left_out(listing, name, {reason, NO_LANGUAGE}, false);
  }

  void pool_starts() { shared_.expect_large_tree(count_.keep_languages); }

  DirState child(const Listing& listing, const DirState& state, std::string_view name, std::size_t i) const {
    DirState made{listing.first_child + static_cast<DirIndex>(i), filter_.child(state.filter, name)};
    if constexpr (needs_path<Classifier>()) {
      made.rules_dir = state.rules_dir;
      if (!made.rules_dir.empty()) made.rules_dir += '/';
      made.rules_dir += name;
    }
    return made;
  }

 private:
  // Only git's filter knows the index.
  static constexpr bool MATCHES_INDEX = requires(const Filter& f) { f.index_match(); };
  static IndexMatch index_match_of(const Filter& filter) {
    if constexpr (MATCHES_INDEX) {
      return filter.index_match();
    } else {
      return IndexMatch::None;
    }
  }

  static std::string_view rules_dir_of(const DirState& state) {
    if constexpr (needs_path<Classifier>()) {
      return state.rules_dir;
    } else {
      return {};
    }
  }

  // Most runs keep no record of what is left out: the test stays in the
  // walk's loop and the record is made out of it.
  [[gnu::always_inline]] void left_out(Listing& listing, std::string_view name, NotCounted why, bool is_dir) {
    if (count_.keep_left_out) record_left_out(listing, name, why, is_dir);
  }
  // Git's own directory belongs to no file set, so it is not listed.
  [[gnu::noinline]] static void record_left_out(Listing& listing, std::string_view name, NotCounted why, bool is_dir) {
    if (is_dir && name == ".git") return;
    listing.left_out.push_back(LeftOut{std::string(name), why.reason, why.language, is_dir});
  }

  template <class File>
  bool fail(const File& file, const std::string& problem) {
    std::string path = file.dir;
    append_path_component(path, file.name);
    failure_.record(path, problem);
    return false;
  }

  const Filter& filter_;
  const FileStage<Classifier> stage_;
  const CountPlan& count_;
  const DiskPlan& disk_;
  SharedTallies& shared_;
  walk::WalkFailure& failure_;
  const bool matching_;
};

}  // namespace dirtally
