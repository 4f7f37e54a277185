#include "scan.h"

#include "detect/extension_classifier.h"
#include "detect/linguist_classifier.h"
#include "filter/git_filter.h"
#include "walk/traversal.h"

namespace dirtally {

namespace {

template <class Filter, class Classifier>
std::expected<ScanResult, std::string> walk_disk(const std::string& root, const ScanOptions& options,
                                                 const Filter& filter, typename Filter::State root_state,
                                                 const Classifier& classifier) {
  using Visitor = CountingVisitor<Filter, Classifier>;
  const TallyOptions tally_options{.count_lines = options.count_lines,
                                   .keep_languages = options.keep_languages,
                                   .keep_files = options.keep_files,
                                   .follow_symlinks = options.follow_symlinks,
                                   .progress = options.progress};
  SharedTallies shared(walk::root_name(root));
  walk::WalkFailure failure;
  Visitor visitor(filter, classifier, tally_options, shared, failure);
  const walk::DiskWalkOptions walk_options{.follow_symlinks = options.follow_symlinks,
                                           .reads_files = options.count_lines || Classifier::READS_CONTENT,
                                           .progress = options.progress};
  walk::DiskWalk<Visitor>(walk_options, visitor, failure)
      .run(root, typename Visitor::DirState{ROOT_DIR, std::move(root_state)});
  if (auto message = failure.take()) return std::unexpected(std::move(*message));
  return shared.collect(root, options.keep_languages, options.keep_files);
}

template <class Classifier>
std::expected<ScanResult, std::string> with_filter(const std::string& root, const ScanOptions& options,
                                                   const Classifier& classifier) {
  if (options.git) {
    GitRepos repos;
    const GitFilter filter(options.filter, repos);
    auto root_state = filter.root_state(root);
    if (!root_state) return std::unexpected(std::move(root_state.error()));
    return walk_disk(root, options, filter, std::move(*root_state), classifier);
  }
  const PatternFilter filter(options.filter);
  return walk_disk(root, options, filter, PatternFilter::State{}, classifier);
}

}  // namespace

std::expected<ScanResult, std::string> scan_tree(const std::string& root, const ScanOptions& options) {
  if (options.detect_linguist) return with_filter(root, options, LinguistClassifier(options.selection));
  return with_filter(root, options, ExtensionClassifier(options.extensions));
}

}  // namespace dirtally
