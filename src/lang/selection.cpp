// Which extensions a run counts, from --lang, --ext and --headers.
#include <algorithm>

#include "lang.h"
#include "lang/language_data.h"

namespace dirtally {

namespace {

namespace data = language_data;

bool is_all(std::string_view item) { return ascii_lower(item) == "all"; }

bool is_header_ext(std::string_view ext) { return std::ranges::find(HEADER_EXTS, ext) != std::end(HEADER_EXTS); }

void select(ExtensionSelection& selection, std::string_view ext) {
  if (auto known = find_known_extension(ext)) {
    selection.known[*known] = true;
  } else if (std::ranges::find(selection.others, ext) == selection.others.end()) {
    selection.others.emplace_back(ext);
  }
}

// False when the language has no extensions.
bool select_language(ExtensionSelection& selection, std::string_view canon) {
  const auto languages = data::languages();
  auto it = std::ranges::lower_bound(languages, canon, {}, [](const auto& e) { return data::text(e.name); });
  if (it == languages.end() || data::text(it->name) != canon || it->extension_count == 0) return false;
  for (std::uint32_t i : data::extension_lists().subspan(it->first_extension, it->extension_count))
    selection.known[i] = true;
  return true;
}

void apply_header_mode(ExtensionSelection& selection, HeaderMode headers) {
  const auto& exts = data::extensions();
  switch (headers) {
    case HeaderMode::Include:
      for (auto ext : HEADER_EXTS) select(selection, ext);
      break;
    case HeaderMode::Exclude:
      for (std::size_t i = 0; i < exts.size(); ++i)
        if (is_header_ext(data::text(exts[i].extension))) selection.known[i] = false;
      std::erase_if(selection.others, [](const std::string& ext) { return is_header_ext(ext); });
      break;
    case HeaderMode::Only:
      for (std::size_t i = 0; i < exts.size(); ++i)
        if (!is_header_ext(data::text(exts[i].extension))) selection.known[i] = false;
      std::erase_if(selection.others, [](const std::string& ext) { return !is_header_ext(ext); });
      break;
  }
}

}  // namespace

std::expected<ExtensionSelection, std::string> build_extensions(const std::vector<std::string>& langs,
                                                                const std::vector<std::string>& exts,
                                                                HeaderMode headers) {
  ExtensionSelection selection{std::vector<bool>(data::extensions().size(), false), {}};
  for (const auto& item : exts)
    if (auto normal = normalize_ext(item)) select(selection, *normal);

  static const std::vector<std::string> ALL{"all"};
  const auto& items = langs.empty() ? ALL : langs;
  for (const auto& item : items) {
    if (is_all(item)) {
      selection.known.assign(selection.known.size(), true);
      continue;
    }
    auto canon = canonical_language_name(item);
    if (!canon) return std::unexpected("invalid --lang value: " + item);
    if (!select_language(selection, *canon)) return std::unexpected("language has no extensions: " + item);
  }

  bool triggers_headers = std::ranges::any_of(items, [](const std::string& item) {
    if (is_all(item)) return true;
    auto canon = canonical_language_name(item);
    return canon == "c" || canon == "c++";
  });
  if (triggers_headers) apply_header_mode(selection, headers);
  return selection;
}

bool is_empty(const ExtensionSelection& selection) {
  return selection.others.empty() && std::ranges::none_of(selection.known, [](bool b) { return b; });
}

std::set<std::string> selected_extensions(const ExtensionSelection& selection) {
  std::set<std::string> out(selection.others.begin(), selection.others.end());
  for (std::size_t i = 0; i < selection.known.size(); ++i)
    if (selection.known[i]) out.emplace(data::text(data::extensions()[i].extension));
  return out;
}

}  // namespace dirtally
