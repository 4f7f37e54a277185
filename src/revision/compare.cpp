#include "revision/compare.h"

#include <limits>

namespace dirtally {

namespace {

constexpr DirIndex ABSENT = std::numeric_limits<DirIndex>::max();

// One directory of the union, with where it is on each side; same where
// the base's subtree here is the disk's (ScanResult::same_as_now).
struct Pair {
  DirIndex now = ABSENT;
  DirIndex base = ABSENT;
  bool same = false;
};

// The children of both sides merged by name, in byte order, into merged.
void merged_children(const ScanResult& now, const ScanResult& base, const Pair& pair, std::vector<Pair>& merged) {
  static const std::vector<DirIndex> NONE;
  const auto& a = pair.now != ABSENT ? now.dirs[pair.now].children : NONE;
  const auto& b = pair.base != ABSENT ? base.dirs[pair.base].children : NONE;
  merged.clear();
  if (pair.same) {
    for (DirIndex child : a) merged.push_back({child, ABSENT, true});
    return;
  }
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && now.dirs[a[i]].name < base.dirs[b[j]].name)) {
      merged.push_back({a[i++], ABSENT});
    } else if (i == a.size() || base.dirs[b[j]].name < now.dirs[a[i]].name) {
      merged.push_back({ABSENT, b[j++]});
    } else {
      merged.push_back({a[i++], b[j++]});
    }
  }
}

// An absent directory, or an index past the end as with an empty language vector, yields a default
// value: false for visibility, an empty list for languages.
template <class T>
T side(const std::vector<T>& values, DirIndex at) {
  return at == ABSENT || at >= values.size() ? T{} : values[at];
}

// Each side's counts are in; the base's subtree sums, its visibility on
// the union (a directory only now has holds nothing of the base's, so the
// base shows it only where it shows empty directories, as now does too) and
// its languages as shown follow.
void finish_base(ComparedScan& out, const ReportOptions& options) {
  // Parents come before their children.
  out.base.subtree = out.base.own;
  for (std::size_t i = out.base.subtree.size(); i-- > 1;)
    out.base.subtree[out.now.dirs[i].parent] += out.base.subtree[i];
  // The base's counts stand in for now's while its visibility is worked out.
  for (std::size_t i = 0; i < out.now.dirs.size(); ++i) std::swap(out.now.dirs[i].own, out.base.own[i]);
  const auto base_visible = compute_visibility(out.now, out.base.subtree, options);
  for (std::size_t i = 0; i < out.now.dirs.size(); ++i) {
    std::swap(out.now.dirs[i].own, out.base.own[i]);
    out.base.visible[i] = out.base.visible[i] || base_visible[i];
  }
  if (options.by_language) {
    ScanResult base_view;
    base_view.dirs = out.now.dirs;
    for (std::size_t i = 0; i < base_view.dirs.size(); ++i) base_view.dirs[i].own = out.base.own[i];
    base_view.dir_languages = out.base.dir_languages;
    out.base.shown_languages = shown_languages(base_view, options.count_mode);
  }
}

// The union is now's result with the base's other directories after its
// own: for each directory of the union, the base's there (ABSENT where it
// has none) and whether the base's subtree there is now's; and for each one
// only the base has, its name and parent. Parents still come before their
// children, and each child list stays in byte order of the names.
struct Union {
  std::vector<DirIndex> base;
  std::vector<bool> same;
  struct Added {
    DirIndex parent;
    DirIndex base;
  };
  std::vector<Added> added;
  // The directories of now's whose children the base adds to, with the
  // union's child list.
  std::vector<std::pair<DirIndex, std::vector<DirIndex>>> children;
};

Union union_of(const ScanResult& now, const ScanResult& base) {
  Union in{std::vector<DirIndex>(now.dirs.size(), ABSENT), std::vector<bool>(now.dirs.size()), {}, {}};
  // (directory of the union, the pair there)
  std::vector<std::pair<DirIndex, Pair>> pending{{ROOT_DIR, {ROOT_DIR, ROOT_DIR}}};
  std::vector<Pair> merged;
  std::vector<DirIndex> children;
  while (!pending.empty()) {
    auto [at, pair] = pending.back();
    pending.pop_back();
    pair.same = pair.same || (pair.base != ABSENT && side(base.same_as_now, pair.base));
    in.base[at] = pair.base;
    in.same[at] = pair.same;
    merged_children(now, base, pair, merged);
    children.clear();
    bool adds = false;
    for (const Pair& child : merged) {
      DirIndex made = child.now;
      if (made == ABSENT) {
        made = static_cast<DirIndex>(in.base.size());
        in.base.push_back(ABSENT);
        in.same.push_back(false);
        in.added.push_back({at, child.base});
        adds = true;
      }
      children.push_back(made);
      pending.emplace_back(made, child);
    }
    if (adds) in.children.emplace_back(at, children);
  }
  return in;
}

}  // namespace

ComparedScan compare_scans(ScanResult now, const ScanResult& base, std::string base_rev, const ReportOptions& options) {
  ComparedScan out;
  const Union in = union_of(now, base);
  const std::size_t size = in.base.size();
  // The directories only the base has hold nothing of now's.
  out.now_subtree = sum_subtrees(now);
  out.base.visible = compute_visibility(now, out.now_subtree, options);
  out.now_subtree.resize(size);
  out.base.visible.resize(size);
  const bool languages = !now.dir_languages.empty() || !base.dir_languages.empty();
  if (languages) now.dir_languages.resize(size);
  now.dirs.reserve(size);
  for (const Union::Added& added : in.added)
    now.dirs.push_back(DirData{base.dirs[added.base].name, added.parent, false, {}, {}});
  for (auto& [at, children] : in.children) now.dirs[at].children = children;
  out.base.own.resize(size);
  if (languages) out.base.dir_languages.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    const DirIndex there = in.base[i];
    out.base.own[i] = in.same[i] ? now.dirs[i].own : there != ABSENT ? base.dirs[there].own : Tally{};
    if (languages) out.base.dir_languages[i] = in.same[i] ? now.dir_languages[i] : side(base.dir_languages, there);
  }
  out.now = std::move(now);
  out.base.rev = std::move(base_rev);
  out.base.languages = base.languages;
  out.base.total = base.total;
  out.base.dirs_with_files = base.dirs_with_files;
  finish_base(out, options);
  return out;
}

}  // namespace dirtally
