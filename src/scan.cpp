/*
 * Puts one disk scan together from a classifier, a path filter and the walk, then returns its
 * collected tallies. The choice narrows in steps: the classify options pick one of three
 * classifiers, the disk plan picks the git or the pattern filter, and the walk is instantiated for
 * that pair. An error met while preparing the rules or the filter returns before any walk starts.
 */
#include "scan.h"

#include "count/counting_visitor.h"
#include "detect/extension_classifier.h"
#include "detect/linguist_classifier.h"
#include "detect/stats_classifier.h"
#include "filter/git_filter.h"
#include "filter/work_tree_attributes.h"
#include "walk/traversal.h"

namespace dirtally {

namespace {

// rules_dir: the root's path from the top of the repository, for a
// classifier whose rules see paths.
template <class Filter, class Classifier>
std::expected<ScanResult, std::string> walk_disk(const std::string& root, const DiskPlan& disk, const CountPlan& count,
                                                 const Filter& filter, typename Filter::State root_state,
                                                 const Classifier& classifier, std::string rules_dir) {
  using Visitor = CountingVisitor<Filter, Classifier>;
  SharedTallies shared(walk::root_name(root));
  walk::WalkFailure failure;
  // The visitor and the walk get the same failure object, so the one check after the run covers
  // both.
  Visitor visitor(filter, classifier, count, disk, shared, failure);
  // A classifier that reads content has files read even when no measure asks for it.
  const walk::DiskWalkOptions walk_options{
      .follow_symlinks = disk.follow_symlinks,
      .reads_files = count.measures.needs_content() || count.measures.has(Measure::Bytes) || Classifier::READS_CONTENT,
      .progress = count.progress};
  walk::DiskWalk<Visitor>(walk_options, visitor, failure)
      .run(root, typename Visitor::DirState{ROOT_DIR, std::move(root_state),
                                            decltype(Visitor::DirState::rules_dir)(rules_dir)});
  // Checked before collecting, so a failed walk returns its message and never partial tallies.
  if (auto message = failure.take()) return std::unexpected(std::move(*message));
  return shared.collect(root, count.keep_languages, count.keep_files, count.keep_left_out);
}

template <class Classifier>
std::expected<ScanResult, std::string> with_filter(const std::string& root, const DiskPlan& disk,
                                                   const CountPlan& count, const Classifier& classifier,
                                                   std::string rules_dir = {}) {
  if (disk.files == DiskFiles::Git) {
    // Declared before the filter that is given it, and so destroyed after it.
    GitRepos repos;
    const GitFilter filter(disk.rules, repos, disk.index_match, disk.take_index_trees);
    auto root_state = filter.root_state(root);
    if (!root_state) return std::unexpected(std::move(root_state.error()));
    return walk_disk(root, disk, count, filter, std::move(*root_state), classifier, std::move(rules_dir));
  }
  const PatternFilter filter(disk.rules);
  return walk_disk(root, disk, count, filter, PatternFilter::State{}, classifier, std::move(rules_dir));
}

// Linguist's statistics rules, with the work tree's attribute files.
std::expected<ScanResult, std::string> with_stats_rules(const std::string& root, const DiskPlan& disk,
                                                        const CountPlan& count) {
  auto rules = load_work_tree_rules(root);
  if (!rules) return std::unexpected(std::move(rules.error()));
  StatsClassifier classifier(count.classify.selection, count.classify.github);
  // The classifier gets a pointer into rules, which must therefore stay alive until the walk
  // returns; the next line moves only the root's path out and leaves the attributes in place.
  if (linguist_stats::has_linguist_rules(rules->attributes)) classifier.use_attributes(&rules->attributes);
  return with_filter(root, disk, count, classifier, std::move(rules->root_below_top));
}

}  // namespace

std::expected<ScanResult, std::string> scan_tree(const std::string& root, const DiskPlan& disk,
                                                 const CountPlan& count) {
  // Tested first, so the statistics rules win even when detect is Linguist.
  if (count.classify.stats_rules) return with_stats_rules(root, disk, count);
  // The temporary classifier lives until the whole return expression is done, which spans the
  // walk.
  if (count.classify.detect == DetectMode::Linguist)
    return with_filter(root, disk, count, LinguistClassifier(count.classify.selection));
  return with_filter(root, disk, count, ExtensionClassifier(count.classify.extensions));
}

}  // namespace dirtally
