/*
 * Opens the repository around a directory and counts its commits at that directory's place in
 * their trees. open() works out the place once; each scan then names the commit to the shared
 * TreeCounter, loads its attribute rules where they matter, finds the subtree and hands its id to
 * a counting function. The counter holds the current commit's name and rules, so one scan has to
 * end before the next begins. history() only follows the chain and looks up subtrees, counting
 * nothing.
 */
#include "revision/revision_source.h"

#include "git/tree.h"
#include "util/utf8.h"

namespace dirtally {

namespace {

// git's empty tree: libgit2 knows it without reading it.
constexpr GitObjectId EMPTY_TREE{{0x4b, 0x82, 0x5d, 0xc6, 0x42, 0xcb, 0x6e, 0xb9, 0xa0, 0x60,
                                  0xe5, 0x4b, 0xf8, 0xd6, 0x92, 0x88, 0xfb, 0xee, 0x49, 0x04}};

// The root's path below the top of the work tree; "" at the top, in a bare
// repository, and inside the git directory.
std::string path_below(const std::string& root, const std::string& top) {
  if (top.empty() || root == top) return "";
  const std::size_t start = top == "/" ? 1 : top.size() + 1;
  // The '/' after top is tested so that a sibling does not pass for a child: with top "/a/b",
  // "/a/bc" gives "" and "/a/b/c" gives "c". The index is in range, as root starts with top and
  // differs from it here.
  if (!root.starts_with(top) || (top != "/" && root[top.size()] != '/')) return "";
  return root.substr(start);
}

}  // namespace

// counter_ is built from the member repo_, since the parameter has been moved from by then. This
// relies on repo_ being declared before counter_.
RevisionSource::RevisionSource(std::string root, GitLocation location, GitRepository repo, std::string below_top,
                               const RunPlan& plan)
    : root_(std::move(root)),
      location_(std::move(location)),
      repo_(std::move(repo)),
      below_top_(std::move(below_top)),
      counter_(repo_, plan) {}

std::expected<std::unique_ptr<RevisionSource>, std::string> RevisionSource::open(const RunPlan& plan) {
  const std::string& root = plan.root;
  auto location = discover_git_repository(root);
  if (!location) return std::unexpected(std::move(location.error()));
  // An error above means that the search itself failed; an empty location means that it ended
  // without finding a repository.
  if (!*location) return std::unexpected("not a git repository: " + lossy_utf8(root));
  auto repo = open_git_repository(**location);
  if (!repo) return std::unexpected(std::move(repo.error()));
  // Has to be worked out before the return statement moves the location away.
  std::string below = (*location)->bare ? "" : path_below(root, (*location)->work_tree);
  return std::unique_ptr<RevisionSource>(
      new RevisionSource(root, std::move(**location), std::move(*repo), std::move(below), plan));
}

std::expected<GitCommit, std::string> RevisionSource::resolve(std::string_view rev) const {
  return resolve_git_revision(repo_, rev);
}

// count(the id of the commit's directory at the root's place), with the
// commit beside it. In a history the root may be absent from a commit, and
// counts nothing there: the empty tree, which every repository knows.
template <class Count>
std::expected<RevisionScan, std::string> RevisionSource::scan_with(const GitCommit& commit, bool absent_is_empty,
                                                                   Count&& count) {
  // Comes before any read by the counter, whose messages are built from this name.
  counter_.name_commit(commit.rev, below_top_);
  if (counter_.reads_attributes()) {
    // The rules are taken from the commit's top tree rather than the root's subtree, because
    // .gitattributes files above the root apply below it too.
    auto top = root_tree(repo_, commit);
    if (!top) return std::unexpected(std::move(top.error()));
    if (auto used = counter_.use_commit(top->id()); !used) return std::unexpected(std::move(used.error()));
  }
  auto tree = find_subtree(repo_, commit, below_top_);
  if (!tree) return std::unexpected(std::move(tree.error()));
  if (!*tree && !absent_is_empty) return std::unexpected(below_top_ + " does not exist at " + commit.rev);
  if (*tree && counter_.reads_blobs()) counter_.prefetch((*tree)->id());
  auto result = count(*tree ? (*tree)->id() : EMPTY_TREE);
  if (!result) return std::unexpected(std::move(result.error()));
  return RevisionScan{std::move(*result), to_hex(commit.id), commit.time};
}

std::expected<GitCommit, std::string> RevisionSource::resolve_id(const GitObjectId& commit,
                                                                 std::string_view rev) const {
  auto resolved = resolve(to_hex(commit));
  // Messages then show the caller's wording instead of the 40 digits used for the lookup.
  if (resolved) resolved->rev = rev;
  return resolved;
}

std::expected<RevisionScan, std::string> RevisionSource::scan(const GitCommit& commit, bool keep_languages,
                                                              bool keep_files) {
  return scan_with(commit, false, [&](const GitObjectId& tree) {
    return tree_scan_result(counter_, tree, root_, keep_languages, keep_files);
  });
}

std::expected<RevisionScan, std::string> RevisionSource::scan(const GitObjectId& commit, std::string_view rev,
                                                              bool keep_languages, bool keep_files) {
  auto resolved = resolve_id(commit, rev);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  return scan_with(*resolved, true, [&](const GitObjectId& tree) {
    return tree_scan_result(counter_, tree, root_, keep_languages, keep_files);
  });
}

std::expected<RevisionScan, std::string> RevisionSource::scan_totals(const GitObjectId& commit, std::string_view rev) {
  auto resolved = resolve_id(commit, rev);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // The totals are memoised by tree, so along a history only the trees that changed between
  // commits add work.
  return scan_with(*resolved, true, [&](const GitObjectId& tree) { return tree_totals_result(counter_, tree, root_); });
}

// Nothing is counted here: the caller does that through read_changed() and finish(). The object
// returned works on counter_, so this source must outlive it, and no other commit should be named
// to the counter in between.
std::expected<std::pair<std::unique_ptr<CompareBase>, std::string>, std::string> RevisionSource::compare_base(
    const GitCommit& commit, bool keep_languages, IndexTrees trees) {
  counter_.name_commit(commit.rev, below_top_);
  auto tree = find_subtree(repo_, commit, below_top_);
  if (!tree) return std::unexpected(std::move(tree.error()));
  if (!*tree) return std::unexpected(below_top_ + " does not exist at " + commit.rev);
  // Without the index's trees nothing is set aside: read it all on every core.
  if (trees.empty() && counter_.reads_blobs()) counter_.prefetch((*tree)->id());
  return std::pair{
      std::make_unique<CompareBase>(counter_, (*tree)->id(), root_, below_top_, std::move(trees), keep_languages),
      to_hex(commit.id)};
}

std::expected<std::vector<GitHistoryEntry>, std::string> RevisionSource::history(const GitCommit& from,
                                                                                 std::size_t limit) const {
  auto chain = first_parent_chain(repo_, from, limit);
  // A failed chain goes back as it is, and a root at the top has a place in every commit, so
  // neither needs trimming.
  if (!chain || below_top_.empty()) return chain;
  // The history starts where the root first exists.
  while (!chain->empty()) {
    auto oldest = resolve_id(chain->back().id, to_hex(chain->back().id));
    if (!oldest) return std::unexpected(std::move(oldest.error()));
    auto tree = find_subtree(repo_, *oldest, below_top_);
    if (!tree) return std::unexpected(std::move(tree.error()));
    if (*tree) return chain;
    // Trims from the oldest end only. If the root first appears in the third newest of five
    // commits, two are dropped; a newer commit that lacks the root stays in the chain and is
    // counted as the empty tree.
    chain->pop_back();
  }
  return std::unexpected(below_top_ + " does not exist at " + from.rev + " or before it");
}

}  // namespace dirtally
