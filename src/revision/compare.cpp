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

const DirData& dir_of(const ScanResult& now, const ScanResult& base, const Pair& pair) {
  return pair.now != ABSENT ? now.dirs[pair.now] : base.dirs[pair.base];
}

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

template <class T>
T side(const std::vector<T>& values, DirIndex at) {
  return at == ABSENT || at >= values.size() ? T{} : values[at];
}

}  // namespace

ComparedScan compare_scans(const ScanResult& now, const ScanResult& base, std::string base_rev,
                           const ReportOptions& options) {
  const auto now_visible = compute_visibility(now, sum_subtrees(now), options);
  const bool languages = !now.dir_languages.empty() || !base.dir_languages.empty();

  ComparedScan out;
  out.now.root = now.root;
  out.now.languages = now.languages;
  out.now.total = now.total;
  out.now.dirs_with_files = now.dirs_with_files;
  out.base.rev = std::move(base_rev);
  out.base.languages = base.languages;
  out.base.total = base.total;
  out.base.dirs_with_files = base.dirs_with_files;
  // Breadth first, so parents come before their children.
  const std::size_t most = now.dirs.size() + base.dirs.size();
  std::vector<Pair> order;
  order.reserve(most);
  order.push_back({ROOT_DIR, ROOT_DIR});
  out.now.dirs.reserve(most);
  out.base.own.reserve(most);
  if (languages) {
    out.now.dir_languages.reserve(most);
    out.base.dir_languages.reserve(most);
  }
  std::vector<Pair> merged;
  out.now.dirs.push_back(DirData{now.dirs[ROOT_DIR].name, ROOT_DIR, false, {}, {}});
  for (std::size_t at = 0; at < order.size(); ++at) {
    Pair& pair = order[at];
    pair.same = pair.same || (pair.base != ABSENT && side(base.same_as_now, pair.base));
    out.now.dirs[at].own = pair.now != ABSENT ? now.dirs[pair.now].own : Tally{};
    out.base.own.push_back(pair.same ? out.now.dirs[at].own : pair.base != ABSENT ? base.dirs[pair.base].own : Tally{});
    out.base.visible.push_back(side(now_visible, pair.now));
    if (languages) {
      out.now.dir_languages.push_back(side(now.dir_languages, pair.now));
      out.base.dir_languages.push_back(pair.same ? side(now.dir_languages, pair.now)
                                                 : side(base.dir_languages, pair.base));
    }
    merged_children(now, base, order[at], merged);
    out.now.dirs[at].children.reserve(merged.size());
    for (const Pair& child : merged) {
      out.now.dirs[at].children.push_back(static_cast<DirIndex>(out.now.dirs.size()));
      out.now.dirs.push_back(DirData{dir_of(now, base, child).name, static_cast<DirIndex>(at), false, {}, {}});
      order.push_back(child);
    }
  }
  out.now_subtree = sum_subtrees(out.now);
  // Parents come before their children.
  out.base.subtree = out.base.own;
  for (std::size_t i = out.base.subtree.size(); i-- > 1;)
    out.base.subtree[out.now.dirs[i].parent] += out.base.subtree[i];
  // The base's own visibility, on the union: a directory only now has holds
  // nothing of the base's, so the base shows it only where it shows empty
  // directories, as now does too. The base's counts stand in for now's
  // while it is worked out.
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
  return out;
}

}  // namespace dirtally
