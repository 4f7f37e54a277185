#include <algorithm>

#include "lang.h"

namespace dirtally {

namespace {

bool is_all(std::string_view item) { return ascii_lower(item) == "all"; }

bool is_header_ext(std::string_view ext) {
  return std::ranges::find(HEADER_EXTS, ext) != std::end(HEADER_EXTS);
}

}  // namespace

void apply_header_mode(ExtensionSet& set, HeaderMode headers) {
  switch (headers) {
    case HeaderMode::Include:
      for (auto ext : HEADER_EXTS) set.emplace(ext);
      break;
    case HeaderMode::Exclude:
      std::erase_if(set, [](const std::string& ext) { return is_header_ext(ext); });
      break;
    case HeaderMode::Only:
      std::erase_if(set, [](const std::string& ext) { return !is_header_ext(ext); });
      break;
  }
}

std::expected<ExtensionSet, std::string> build_extensions(const std::vector<std::string>& langs,
                                                          const std::vector<std::string>& exts,
                                                          HeaderMode headers) {
  ExtensionSet set;
  for (const auto& item : exts)
    if (auto normal = normalize_ext(item)) set.insert(std::move(*normal));

  static const std::vector<std::string> ALL{"all"};
  const auto& items = langs.empty() ? ALL : langs;
  for (const auto& item : items) {
    if (is_all(item)) {
      for (const auto& [lang, lang_exts] : REGISTRY->exts_by_lang) set.insert(lang_exts.begin(), lang_exts.end());
      continue;
    }
    auto canon = canonical_language_name(item);
    if (!canon) return std::unexpected("invalid --lang value: " + item);
    auto it = REGISTRY->exts_by_lang.find(*canon);
    if (it == REGISTRY->exts_by_lang.end()) return std::unexpected("language has no extensions: " + item);
    set.insert(it->second.begin(), it->second.end());
  }

  bool triggers_headers = std::ranges::any_of(items, [](const std::string& item) {
    if (is_all(item)) return true;
    auto canon = canonical_language_name(item);
    return canon == "c" || canon == "c++";
  });
  if (triggers_headers) apply_header_mode(set, headers);
  return set;
}

}  // namespace dirtally
