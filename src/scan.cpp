#include "scan.h"

#include "classify/extension_classifier.h"
#include "walk/traversal.h"

namespace dirtally {

namespace {

template <class Filter, class Classifier>
std::expected<ScanResult, std::string> walk_disk(const std::string& root, const ScanOptions& options,
                                                 const Filter& filter, const Classifier& classifier) {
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
                                           .reads_files = options.count_lines,
                                           .progress = options.progress};
  walk::DiskWalk<Visitor>(walk_options, visitor, failure).run(root, typename Visitor::DirState{});
  if (auto message = failure.take()) return std::unexpected(std::move(*message));
  return shared.collect(root, options.keep_languages, options.keep_files);
}

}  // namespace

std::expected<ScanResult, std::string> scan_tree(const std::string& root, const ScanOptions& options) {
  const PatternFilter filter(options.filter);
  const ExtensionClassifier classifier(options.extensions);
  return walk_disk(root, options, filter, classifier);
}

}  // namespace dirtally
