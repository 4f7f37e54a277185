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
//   bool keep(Scratch&, const State&, std::string_view name, bool is_dir)
//   State child(const State&, std::string_view name)
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "walk/disk.h"
#include "walk/failure.h"

namespace dirtally {

inline constexpr std::string_view DEFAULT_SKIP_DIRS[] = {".git",         "target",      "build", "out",
                                                         "node_modules", "third_party", "dist"};

struct FilterOptions {
  // Entries whose names begin with a dot are taken too.
  bool hidden = false;
  // Entries whose path relative to the root matches one of these are left out.
  std::vector<std::string> excludes{};
  // The root .gitignore's patterns, in the same dialect.
  std::vector<std::string> gitignore_patterns{};
};

// The checks that come first whatever else filters: hidden names and the
// fixed list of skipped names.
class NameRules {
 public:
  explicit NameRules(bool hidden);
  bool keep(std::string_view name) const {
    if (!hidden_ && name.front() == '.') return false;
    return !is_skipped(name);
  }

 private:
  // Inline for the usual case, a name ruled out by its length.
  bool is_skipped(std::string_view name) const {
    return name.size() < 64 && ((skip_lengths_ >> name.size()) & 1) && is_skip_name(name);
  }
  static bool is_skip_name(std::string_view name);
  bool hidden_;
  // Bit n set when some skipped name is n bytes long: most names are ruled
  // out by their length alone.
  std::uint64_t skip_lengths_ = 0;
};

// Patterns matched against the path relative to the root.
class PathPatterns {
 public:
  explicit PathPatterns(const FilterOptions& options) : options_(options) {}
  bool any() const { return !options_.excludes.empty() || !options_.gitignore_patterns.empty(); }
  bool excluded(std::string_view rel) const;
  bool gitignored(std::string_view rel) const;

 private:
  const FilterOptions& options_;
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

  explicit PatternFilter(const FilterOptions& options) : names_(options.hidden), patterns_(options) {}

  static constexpr bool READS_MARKS = false;

  bool enter(State&, int, const std::string&, const walk::ListingMarks&, walk::WalkFailure&) const { return true; }
  bool keep(Scratch& scratch, const State& state, std::string_view name, bool) const {
    if (!names_.keep(name)) return false;
    if (!patterns_.any()) return true;
    relative_path(scratch.entry_rel, state.rel, name);
    return !patterns_.excluded(scratch.entry_rel) && !patterns_.gitignored(scratch.entry_rel);
  }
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
