/*
 * Checks how language names and extensions are normalised, how the registry assigns each extension
 * one language, how language choices become sets of extensions, and how the language_data tables
 * compare with the registry. The tests read one shared registry from test_tables::registry(),
 * whose by_alias, exts_by_lang and lang_by_ext maps use lower-cased keys, with extensions written
 * without a leading dot. Selection goes through build_extensions, which can fail with a message,
 * and then selected_extensions. The last test rebuilds the three maps from language_data and
 * compares them whole. The fixed figures describe one state of the Linguist table, so changing
 * that table moves them.
 */
#include "lang.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "lang/language_data.h"
#include "support/linguist_tables.h"

namespace dirtally {
namespace {

// Trimming works on Unicode white space, not on ASCII alone: the no-break, em and ideographic
// spaces and the next-line character take two or three bytes each, which a byte-wise test would
// leave behind.
TEST(Text, TrimAndNormalize) {
  EXPECT_EQ(trim(" \t\u00a0\u2003x y\u3000\r\n\u0085"), "x y");
  EXPECT_EQ(trim("\u200bx"), "\u200bx");  // zero width space is not white space
  EXPECT_EQ(trim("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
  // Only A to Z change. The bytes of a non-ASCII letter stay as they are, so the UTF-8 text keeps
  // its length and stays valid.
  EXPECT_EQ(ascii_lower("ÄBC-ß"), "Äbc-ß");
  // Normalising trims, drops the leading dots and lowers ASCII letters, while inner dots stay:
  // "..a.B" gives "a.b". Input that is empty after trimming gives nullopt, but dots alone give a
  // present, empty string, and the selection tests rely on that difference.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {".RS", "rs"},         {" .CPP ", "cpp"},  {".rs.in", "rs.in"},       {".h++", "h++"},  {"...", ""},
      {"   ", std::nullopt}, {"", std::nullopt}, {".TextGrid", "textgrid"}, {"..a.B", "a.b"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_ext(text), expected) << text;
}

TEST(Registry, Figures) {
  const auto& registry = test_tables::registry();
  EXPECT_EQ(registry.by_alias.size(), 1208u);
  EXPECT_EQ(registry.exts_by_lang.size(), 755u);
  EXPECT_EQ(registry.lang_by_ext.size(), 1443u);
  // "all" is a language choice of its own in build_extensions, so no language may answer to that
  // name.
  EXPECT_EQ(registry.by_alias.count("all"), 0u);
}

// How each extension's language was decided: alone, by the rs rule, by
// detection, or by the last-resort greatest name.
TEST(Registry, HowExtensionsWereDecided) {
  // Inverts exts_by_lang, so that each extension lists every language claiming it. The source map
  // is unordered, so the order within a list means nothing and must not decide the expected
  // language.
  std::map<std::string, std::vector<std::string>> candidates;
  for (const auto& [lang, exts] : test_tables::registry().exts_by_lang)
    for (const auto& ext : exts) candidates[ext].push_back(lang);
  int single = 0, rs_rule = 0, detected = 0, fallback = 0;
  for (const auto& [ext, langs] : candidates) {
    const std::string& assigned = test_tables::registry().lang_by_ext.at(ext);
    if (langs.size() == 1) {
      ++single;
      EXPECT_EQ(assigned, langs.front());
      continue;
    }
    // This must come before detection. For ".rs" detection lists RenderScript before Rust, so the
    // general rule below would expect renderscript where the registry holds rust.
    if (ext == "rs") {
      ++rs_rule;
      EXPECT_EQ(assigned, "rust");
      continue;
    }
    // The expected language is the first detected one, in byte order of the original names, that
    // also claims the extension. For "jq" detection gives JSONiq and then jq, so jsoniq is
    // expected.
    std::optional<std::string> first;
    if (auto found = test_tables::detect("dummy." + ext))
      for (const auto& [name, language] : *found)
        if (std::ranges::find(langs, ascii_lower(name)) != langs.end()) {
          first = ascii_lower(name);
          break;
        }
    if (first) {
      ++detected;
      EXPECT_EQ(assigned, *first) << ext;
    } else {
      ++fallback;
    }
  }
  // The four ways cover every extension once: 1275 + 1 + 167 + 0 = 1443, the size of lang_by_ext.
  EXPECT_EQ(single, 1275);
  EXPECT_EQ(rs_rule, 1);
  EXPECT_EQ(detected, 167);
  EXPECT_EQ(fallback, 0);
}

TEST(Registry, Assignments) {
  // With several claimants the first name in byte order wins, however familiar the others are:
  // "html" goes to Ecmarkup ahead of HTML, and "inc" to Assembly ahead of C++. "rs" is the
  // exception.
  const std::pair<std::string, std::string> cases[] = {
      {"h", "c"},
      {"hh", "c++"},
      {"hpp", "c++"},
      {"hxx", "c++"},
      {"h++", "c++"},
      {"cpp", "c++"},
      {"cc", "c++"},
      {"rs", "rust"},
      {"rs.in", "rust"},
      {"html", "ecmarkup"},
      {"jq", "jsoniq"},
      {"m", "limbo"},
      {"md", "gcc machine description"},
      {"yaml", "miniyaml"},
      {"yml", "miniyaml"},
      {"json", "json"},
      {"txt", "adblock filter list"},
      {"sql", "plsql"},
      {"php", "hack"},
      {"ts", "typescript"},
      {"pl", "perl"},
      {"inc", "assembly"},
      {"v", "rocq prover"},
      {"d", "d"},
      {"cs", "c#"},
      {"textgrid", "textgrid"},
  };
  for (const auto& [ext, lang] : cases) EXPECT_EQ(test_tables::registry().lang_by_ext.at(ext), lang) << ext;
}

TEST(Registry, Lookups) {
  // Names are matched without regard to ASCII case but are not trimmed, so " rust" is unknown.
  // Procfile resolves although it has no extensions, which is why selecting it needs an error of
  // its own.
  const std::pair<std::string, std::optional<std::string>> names[] = {
      {"C++", "c++"},
      {"c++", "c++"},
      {"CPP", "c++"},
      {"cpp", "c++"},
      {"Objective-C", "objective-c"},
      {"objc", "objective-c"},
      {"OBJ-C", "objective-c"},
      {"Ur/Web", "urweb"},
      {"plain text", "text"},
      {" rust", std::nullopt},
      {"all", std::nullopt},
      {"Procfile", "procfile"},
      {"nosuchlang", std::nullopt},
  };
  for (const auto& [name, expected] : names) EXPECT_EQ(canonical_language_name(name), expected) << name;
  EXPECT_EQ(test_tables::registry().exts_by_lang.count("procfile"), 0u);

  // Extensions, unlike names, are normalised before the lookup, so " h " and "..h" both find c.
  // The whole extension must match: "rs.in" is known, "in" is not.
  const std::pair<std::string, std::optional<std::string>> exts[] = {
      {"H", "c"},         {".h", "c"},           {"..h", "c"},        {" h ", "c"},         {"HH", "c++"},
      {"", std::nullopt}, {"   ", std::nullopt}, {".", std::nullopt}, {"in", std::nullopt}, {"rs.in", "rust"},
  };
  for (const auto& [ext, expected] : exts) EXPECT_EQ(canonical_language_for_extension(ext), expected) << ext;
}

TEST(Registry, DisplayLangs) {
  using V = std::vector<std::string>;
  // An empty choice reads as "all". Otherwise names are made canonical, sorted and stripped of
  // repeats, so "rs" and "rust" print once.
  EXPECT_EQ(display_langs(V{}), "all");
  EXPECT_EQ(display_langs(V{"Rust", "CPP"}), "c++,rust");
  EXPECT_EQ(display_langs(V{"rs", "rust"}), "rust");
  EXPECT_EQ(display_langs(V{"ALL"}), "all");
  EXPECT_EQ(display_langs(V{"all", "go"}), "all,go");
  EXPECT_EQ(display_langs(V{"C", "c", "C"}), "c");
}

// Returns the extensions of a choice that is expected to succeed. A failure is recorded and gives
// an empty set, because a fatal gtest assertion cannot be used in a function that returns a value.
std::set<std::string> selected(std::vector<std::string> langs, std::vector<std::string> exts,
                               HeaderMode headers = HeaderMode::Include) {
  auto set = build_extensions(langs, exts, headers);
  EXPECT_TRUE(set) << (set ? "" : set.error());
  return set ? selected_extensions(*set) : std::set<std::string>{};
}

std::set<std::string> all_extensions() {
  std::set<std::string> all;
  for (const auto& [ext, lang] : test_tables::registry().lang_by_ext) all.insert(ext);
  return all;
}

TEST(Selection, Table) {
  using S = std::set<std::string>;
  // Including headers adds hh, hpp, hxx and h++ to C's own five extensions, although the registry
  // assigns those four to c++.
  EXPECT_EQ(selected({"c"}, {}), (S{"c", "cats", "h", "h.in", "idc", "hh", "hpp", "hxx", "h++"}));
  // h.in stays: it is not among the header extensions, although it ends a header template's name.
  EXPECT_EQ(selected({"c"}, {}, HeaderMode::Exclude), (S{"c", "cats", "h.in", "idc"}));
  EXPECT_EQ(selected({"c"}, {}, HeaderMode::Only), (S{"h"}));
  // A language's own list counts here, not the one language assigned to the extension: h belongs
  // to c in lang_by_ext, yet C++ lists it too.
  EXPECT_EQ(selected({"c++"}, {}, HeaderMode::Only), (S{"h", "h++", "hh", "hpp", "hxx"}));
  // Rust lists no header extension, so asking for headers only leaves its set whole instead of
  // emptying it.
  EXPECT_EQ(selected({"rust"}, {}, HeaderMode::Only), (S{"rs", "rs.in"}));
  // An extension asked for by itself survives the header mode when a language is also chosen; h
  // would otherwise be dropped.
  EXPECT_EQ(selected({"rust"}, {"h"}, HeaderMode::Exclude), (S{"rs", "rs.in", "h"}));
  S all = all_extensions();
  EXPECT_EQ(all.size(), 1443u);
  EXPECT_EQ(selected({}, {}), all);
  S without_headers = all;
  for (auto h : HEADER_EXTS) without_headers.erase(std::string(h));
  // With no language chosen the set starts from all extensions, and here the header mode removes h
  // even though it was asked for.
  EXPECT_EQ(selected({}, {"h"}, HeaderMode::Exclude), without_headers);
  EXPECT_EQ(selected({"objective-c"}, {}, HeaderMode::Only), (S{"h", "m"}));
  EXPECT_EQ(selected({"RUST"}, {}), selected({"rust"}, {}));
  EXPECT_EQ(selected({"rs"}, {}), selected({"rust"}, {}));
  EXPECT_EQ(selected({"all", "c"}, {}), selected({"all"}, {}));
  EXPECT_EQ(selected({"c", "c"}, {}), selected({"c"}, {}));
  EXPECT_EQ(selected({"c"}, {"c"}), selected({"c"}, {}));
  EXPECT_EQ(selected({"go"}, {"h", "cpp"}), (S{"go", "h", "cpp"}));
  // An empty item from the command line is skipped, dots alone are not.
  EXPECT_EQ(selected({"go"}, {""}), (S{"go"}));
  EXPECT_EQ(selected({"go"}, {"..."}), (S{"go", ""}));
}

TEST(Selection, Errors) {
  // The first bad value in the given order is named, in the caller's spelling. An "all" in front
  // does not stop the later values from being checked.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"rust", "nosuchlang"}, "invalid --lang value: nosuchlang"},
      {{"nosuchlang", "rust"}, "invalid --lang value: nosuchlang"},
      {{"all", "bogus"}, "invalid --lang value: bogus"},
      {{"Procfile"}, "language has no extensions: Procfile"},
  };
  for (const auto& [langs, message] : cases) {
    auto set = build_extensions(langs, {}, HeaderMode::Include);
    // Must be fatal: reading error() from a result that holds a value is undefined.
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), message);
  }
}

namespace data = language_data;

// The tables the build wrote hold exactly what the reader builds from the table.
TEST(BuildTimeTables, EqualWhatTheReaderBuilds) {
  const auto& built = test_tables::registry();
  std::unordered_map<std::string, std::string> by_alias, lang_by_ext;
  std::unordered_map<std::string, std::vector<std::string>> exts_by_lang;
  const auto name_of = [](std::uint32_t i) { return std::string(data::text(data::languages()[i].name)); };
  for (const auto& a : data::aliases()) by_alias.emplace(data::text(a.alias), name_of(a.language));
  for (const auto& e : data::extensions()) lang_by_ext.emplace(data::text(e.extension), name_of(e.language));
  // A language's position in languages() is its id. Its extensions are a run of extension_lists(),
  // given by start and count, and each entry of the run is an index into extensions().
  for (std::uint32_t i = 0; i < data::languages().size(); ++i) {
    const auto& lang = data::languages()[i];
    for (std::uint32_t e : data::extension_lists().subspan(lang.first_extension, lang.extension_count))
      exts_by_lang[name_of(i)].emplace_back(data::text(data::extensions()[e].extension));
  }
  EXPECT_EQ(by_alias, built.by_alias);
  EXPECT_EQ(lang_by_ext, built.lang_by_ext);
  EXPECT_EQ(exts_by_lang, built.exts_by_lang);
  // The loop below only goes from the reader's languages to the built ones, so equal sizes are
  // needed to rule out extra built entries.
  EXPECT_EQ(data::languages().size(), test_tables::languages().size());
  for (const auto& [name, language] : test_tables::languages()) {
    const auto canon = ascii_lower(name);
    const auto it = std::ranges::find(data::languages(), canon, [](const auto& l) { return data::text(l.name); });
    ASSERT_NE(it, data::languages().end()) << name;
    // A language without a colour gives an empty string, not an absent value.
    EXPECT_EQ(language_color(static_cast<LanguageId>(it - data::languages().begin())), language.color.value_or(""))
        << name;
  }
  // Lookups rely on the order.
  EXPECT_TRUE(std::ranges::is_sorted(data::aliases(), {}, [](const auto& a) { return data::text(a.alias); }));
  EXPECT_TRUE(std::ranges::is_sorted(data::extensions(), {}, [](const auto& e) { return data::text(e.extension); }));
  EXPECT_TRUE(std::ranges::is_sorted(data::languages(), {}, [](const auto& l) { return data::text(l.name); }));
}

}  // namespace
}  // namespace dirtally
