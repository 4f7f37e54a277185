// What a run counts, from --lang, --ext and --headers.
#include <algorithm>

#include "lang.h"
#include "lang/language_data.h"

namespace dirtally {

namespace {

namespace data = language_data;

bool is_all(std::string_view item) { return ascii_lower(item) == "all"; }

// Keeps the list distinct and in the order of first request; ext must already be normalised.
void add_extension(Selection& selection, std::string_view ext) {
  if (std::ranges::find(selection.extensions, ext) == selection.extensions.end())
    selection.extensions.emplace_back(ext);
}

bool has_extensions(LanguageId language) { return data::languages()[language].extension_count > 0; }

// --headers matters only when the selection takes in C or C++.
bool triggers_headers(const std::vector<std::string>& items) {
  // Comparing canonical names lets any alias of C or C++ count. An unknown name gives an empty
  // optional, which equals neither.
  return std::ranges::any_of(items, [](const std::string& item) {
    if (is_all(item)) return true;
    auto canon = canonical_language_name(item);
    return canon == "c" || canon == "c++";
  });
}

// Include adds extensions, while Exclude and Only set a filter that is applied after everything
// has been added.
void apply_header_mode(Selection& selection, HeaderMode headers) {
  switch (headers) {
    case HeaderMode::Include:
      selection.header_extensions = true;
      break;
    case HeaderMode::Exclude:
      selection.headers = HeaderFilter::Exclude;
      break;
    case HeaderMode::Only:
      selection.headers = HeaderFilter::Only;
      break;
  }
}

}  // namespace

// An exact comparison: "h" is a header, but ".h" and "H" are not until normalised.
bool is_header_extension(std::string_view normalised_ext) {
  return std::ranges::find(HEADER_EXTS, normalised_ext) != std::end(HEADER_EXTS);
}

std::expected<Selection, std::string> build_selection(const std::vector<std::string>& langs,
                                                      const std::vector<std::string>& exts, HeaderMode headers,
                                                      ExtensionlessLanguages extensionless) {
  Selection selection{std::vector<bool>(language_count(), false), {}, false, HeaderFilter::None};
  // Values that normalize_ext gives nothing for are skipped without an error, unlike unknown
  // languages below.
  for (const auto& item : exts)
    if (auto normal = normalize_ext(item)) add_extension(selection, *normal);

  static const std::vector<std::string> ALL{"all"};
  // No --lang means every language, even when --ext values are given.
  const auto& items = langs.empty() ? ALL : langs;
  for (const auto& item : items) {
    if (is_all(item)) {
      // The loop goes on after "all", so later items are still checked: "all" followed by an
      // unknown name is an error. "all" itself skips the extension check, so under Refuse it also
      // takes in languages without extensions.
      selection.languages.assign(selection.languages.size(), true);
      continue;
    }
    auto canon = canonical_language_name(item);
    if (!canon) return std::unexpected("invalid --lang value: " + item);
    // Dereferenced without a test because canon was read from the same languages table that
    // language_id searches.
    const LanguageId language = *language_id(*canon);
    if (extensionless == ExtensionlessLanguages::Refuse && !has_extensions(language))
      return std::unexpected("language has no extensions: " + item);
    selection.languages[language] = true;
  }
  // Tests items, not langs, so that an empty --lang, standing for "all", also brings --headers
  // into play.
  if (triggers_headers(items)) apply_header_mode(selection, headers);
  return selection;
}

bool passes_header_filter(const Selection& selection, std::string_view normalised_ext) {
  switch (selection.headers) {
    case HeaderFilter::None:
      return true;
    case HeaderFilter::Exclude:
      return !is_header_extension(normalised_ext);
    case HeaderFilter::Only:
      return is_header_extension(normalised_ext);
  }
  // Reached only if headers holds a value outside the enumeration.
  return true;
}

ExtensionSelection extension_view(const Selection& selection) {
  const auto exts = data::extensions();
  // Every extension has a language that lists it, so with every language
  // selected every extension counts; otherwise the selected languages' own
  // lists say which. Either way only the tables needed are read.
  const bool all = std::ranges::all_of(selection.languages, [](bool b) { return b; });
  // With every language selected all flags start true and the loop below does not run; otherwise
  // they start false and are switched on list by list. An extension shared by several languages
  // counts as soon as one of them is selected.
  ExtensionSelection view{std::vector<bool>(exts.size(), all), {}};
  for (LanguageId language = 0; !all && language < selection.languages.size(); ++language) {
    if (!selection.languages[language]) continue;
    const auto& entry = data::languages()[language];
    for (std::uint32_t i : data::extension_lists().subspan(entry.first_extension, entry.extension_count))
      view.known[i] = true;
  }
  // Known extensions become a flag and the rest go to others, so no extension ends up in both.
  auto add = [&](std::string_view ext) {
    if (auto known = find_known_extension(ext)) {
      view.known[*known] = true;
    } else if (std::ranges::find(view.others, ext) == view.others.end()) {
      view.others.emplace_back(ext);
    }
  };
  for (const auto& ext : selection.extensions) add(ext);
  if (selection.header_extensions)
    for (auto ext : HEADER_EXTS) add(ext);
  // The filter must run after the additions because it overrides --ext too: with C selected, "h"
  // asked for by name is still dropped under Exclude, and "py" is dropped under Only. Both known
  // and others have to be filtered.
  if (selection.headers != HeaderFilter::None)
    for (std::uint32_t i = 0; i < exts.size(); ++i)
      if (view.known[i] && !passes_header_filter(selection, data::text(exts[i].extension))) view.known[i] = false;
  std::erase_if(view.others, [&](const std::string& ext) { return !passes_header_filter(selection, ext); });
  return view;
}

std::expected<ExtensionSelection, std::string> build_extensions(const std::vector<std::string>& langs,
                                                                const std::vector<std::string>& exts,
                                                                HeaderMode headers) {
  // Refuse, because a language without extensions could never match a file when the extension
  // alone decides.
  auto selection = build_selection(langs, exts, headers, ExtensionlessLanguages::Refuse);
  if (!selection) return std::unexpected(std::move(selection.error()));
  return extension_view(*selection);
}

bool is_empty(const ExtensionSelection& selection) {
  return selection.others.empty() && std::ranges::none_of(selection.known, [](bool b) { return b; });
}

std::set<std::string> selected_extensions(const ExtensionSelection& selection) {
  // The set puts both kinds into one sorted order, whatever order they were asked for in.
  std::set<std::string> out(selection.others.begin(), selection.others.end());
  for (std::size_t i = 0; i < selection.known.size(); ++i)
    if (selection.known[i]) out.emplace(data::text(data::extensions()[i].extension));
  return out;
}

}  // namespace dirtally
