#pragma once
// The filter stage: which entries a walk takes, decided once the entry's type
// is known. A filter carries state from a directory to its subdirectories.
//
// A filter F provides:
//   F::State     a directory's state, made by child() from its parent's
//   F::Scratch   per-thread space for one listing
//   bool enter(State&, int dir_fd, const std::string& dir, const walk::ListingMarks&, walk::WalkFailure&)
//                the directory is open: a filter may read files in it; false
//                after a recorded failure
//   F::READS_MARKS  whether enter looks at the listing's marks
//   Reason verdict(Scratch&, const State&, std::string_view name, bool is_dir)
//                Reason::Kept, or why the entry is left out
//   bool path_dependent()
//                whether a verdict depends on more than the entry's name, so
//                that a commit's tree memo must key trees by their path too
//   State child(const State&, std::string_view name)
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "filter/reason.h"
#include "walk/disk.h"
#include "walk/failure.h"

namespace dirtally {

// Names a plain walk of the disk never enters. Git's file set and commits
// count what git lists, so for them only .git stays out.
inline constexpr std::string_view DEFAULT_SKIP_DIRS[] = {".git",         "target",      "build", "out",
                                                         "node_modules", "third_party", "dist"};

struct FilterOptions {
  // Entries whose names begin with a dot are taken too.
  bool hidden = false;
  // The whole fixed list of skipped names applies, not only .git.
  bool skip_list = true;
  // Git's file set enters submodules (and counts them by their own index).
  bool submodules = true;
  // Entries whose path relative to the root matches one of these are left out.
  std::vector<std::string> excludes{};
  // The root .gitignore's patterns, in the same dialect.
  std::vector<std::string> gitignore_patterns{};
};

// The checks that come first whatever else filters: hidden names and the
// fixed list of skipped names.
class NameRules {
 public:
  NameRules(bool hidden, bool skip_list);
  [[gnu::always_inline]] Reason verdict(std::string_view name) const {
    if (!hidden_ && name.front() == '.') return Reason::Hidden;
    return is_skipped(name) ? Reason::Skipped : Reason::Kept;
  }

 private:
  // Inline for the usual case, a name ruled out by its length.
  bool is_skipped(std::string_view name) const {
    return name.size() < 64 && ((skip_lengths_ >> name.size()) & 1) && is_skip_name(name);
  }
  bool is_skip_name(std::string_view name) const;
  bool hidden_;
  // The whole list is skipped, or .git alone.
  bool skip_list_;
  // Bit n set when some skipped name is n bytes long: most names are ruled
  // out by their length alone.
  std::uint64_t skip_lengths_ = 0;
};

// Patterns matched against the path relative to the root.
class PathPatterns {
 public:
  explicit PathPatterns(const FilterOptions& options)
      : options_(options), any_(!options.excludes.empty() || !options.gitignore_patterns.empty()) {}
  // Asked for every entry, so answered from one flag.
  bool any() const { return any_; }
  bool excluded(std::string_view rel) const;
  bool gitignored(std::string_view rel) const;

 private:
  const FilterOptions& options_;
  bool any_;
};

// The path of an entry relative to the root, as patterns see it.
void relative_path(std::string& out, std::string_view parent_rel, std::string_view name);

// The filter without --git: names, --exclude and the root .gitignore dialect.
class PatternFilter {
 public:
  struct State {
    // Kept only when there are patterns.
    std::string rel;
  };
  struct Scratch {
    std::string entry_rel;
  };

  explicit PatternFilter(const FilterOptions& options)
      : names_(options.hidden, options.skip_list), patterns_(options) {}

  static constexpr bool READS_MARKS = false;

  bool enter(State&, int, const std::string&, const walk::ListingMarks&, walk::WalkFailure&) const { return true; }
  [[gnu::always_inline]] Reason verdict(Scratch& scratch, const State& state, std::string_view name, bool) const {
    if (const Reason by_name = names_.verdict(name); by_name != Reason::Kept) return by_name;
    if (!patterns_.any()) return Reason::Kept;
    relative_path(scratch.entry_rel, state.rel, name);
    if (patterns_.excluded(scratch.entry_rel)) return Reason::Excluded;
    return patterns_.gitignored(scratch.entry_rel) ? Reason::Ignored : Reason::Kept;
  }
  bool path_dependent() const { return patterns_.any(); }
  State child(const State& parent, std::string_view name) const {
    State state;
    if (patterns_.any()) relative_path(state.rel, parent.rel, name);
    return state;
  }

 private:
  NameRules names_;
  PathPatterns patterns_;
};

}  // namespace dirtally
