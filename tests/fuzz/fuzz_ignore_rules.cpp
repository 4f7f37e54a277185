// Git's ignore rules: any file compiles, any path gets a verdict, the same
// one twice, and the glob matcher's bounded first attempt agrees with the
// plain one wherever the plain one is cheap enough to run.
#include <cstdint>

#include "fuzz_check.h"
#include "ignore/chain.h"
#include "ignore/rules.h"
#include "ignore/wildmatch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto pieces = fuzz::split_at_nul(std::string_view(reinterpret_cast<const char*>(data), size));
  if (pieces.empty()) return 0;
  for (const bool ignore_case : {false, true}) {
    const auto rules = dirtally::compile_ignore_rules(pieces[0], "", dirtally::IgnoreOptions{ignore_case});
    const auto scope = dirtally::push_ignore_scope(nullptr, rules);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      std::string_view path = pieces[i];
      while (path.ends_with('/')) path.remove_suffix(1);
      for (const bool is_dir : {false, true}) {
        const auto first = dirtally::match_ignore_rules(rules, path, is_dir);
        fuzz::require(first == dirtally::match_ignore_rules(rules, path, is_dir), "the same verdict twice");
        fuzz::require(first == dirtally::match_ignore_scope(scope.get(), path, is_dir), "a scope of one file agrees");
      }
    }
  }
  if (pieces.size() >= 2 && pieces[0].size() <= 24 && pieces[1].size() <= 64) {
    for (const unsigned flags : {0u, 1u, 2u, 3u}) {
      const bool bounded = dirtally::wildmatch(pieces[0], pieces[1], flags);
      fuzz::require(bounded == dirtally::wildmatch(pieces[0], pieces[1], flags, SIZE_MAX), "the glob's two ways agree",
                    pieces[0] + " / " + pieces[1]);
    }
  }
  return 0;
}
