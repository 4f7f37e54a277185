/*
 * Fills the table that classify() tries after the known extensions; with none selected it stays
 * slotless, which classify() checks before probing.
 */
#include "detect/extension_classifier.h"

namespace dirtally {

ExtensionClassifier::ExtensionClassifier(const ExtensionSelection& selection) : selection_(selection) {
  if (selection.others.empty()) return;
  std::vector<std::pair<std::string, std::uint32_t>> others;
  for (const auto& ext : selection.others) others.emplace_back(ext, NO_LANGUAGE);
  others_ = make_extension_table(others);
}

}  // namespace dirtally
