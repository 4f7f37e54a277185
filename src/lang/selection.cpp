#include <algorithm>

#include "lang.h"
#include "lang/language_data.h"

namespace dirtally {

namespace {

bool is_all(std::string_view item) { return ascii_lower(item) == "all"; }

namespace data = language_data;

void insert_all(ExtensionSet& set) {
  set.reserve(set.size() + data::extensions().size());
  for (const auto& entry : data::extensions()) set.emplace(data::text(entry.extension));
}

// False when the language has no extensions.
bool insert_language(ExtensionSet& set, std::string_view canon) {
  const auto languages = data::languages();
  auto it = std::ranges::lower_bound(languages, canon, {}, [](const auto& e) { return data::text(e.name); });
  if (it == languages.end() || data::text(it->name) != canon || it->extension_count == 0) return false;
  for (std::uint32_t i : data::extension_lists().subspan(it->first_extension, it->extension_count))
    set.emplace(data::text(data::extensions()[i].extension));
  return true;
}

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
      insert_all(set);
      continue;
    }
    auto canon = canonical_language_name(item);
    if (!canon) return std::unexpected("invalid --lang value: " + item);
    if (!insert_language(set, *canon)) return std::unexpected("language has no extensions: " + item);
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
