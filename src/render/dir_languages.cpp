// Each directory's own languages as a report shows them.
#include <algorithm>

#include "render.h"

namespace dirtally {

// Each directory's languages, in name order, counted as the count mode says.
// In tree mode a directory holds its whole subtree's: every directory comes
// after its parent, so one reverse pass adds children into parents.
std::vector<std::vector<LanguageTally>> shown_languages(const ScanResult& result, CountMode count_mode) {
  auto languages = result.dir_languages;
  languages.resize(result.dirs.size());
  if (count_mode == CountMode::Tree) {
    for (size_t i = result.dirs.size(); i-- > 1;) {
      auto& parent = languages[result.dirs[i].parent];
      for (const auto& counted : languages[i]) {
        auto it = std::ranges::find(parent, counted.language, &LanguageTally::language);
        if (it == parent.end()) it = parent.insert(parent.end(), LanguageTally{counted.language, {}});
        it->tally += counted.tally;
      }
    }
  }
  // The table's languages are in name order, so their ids are too.
  for (auto& counts : languages) std::ranges::sort(counts, {}, &LanguageTally::language);
  return languages;
}

}  // namespace dirtally
