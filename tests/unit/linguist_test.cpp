// The compiled-in Linguist table, its reader, the extension index and
// detection by extension.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linguist/file_names.h"
#include "support/linguist_tables.h"
#include "util/utf8.h"

namespace {

using Strings = std::vector<std::string>;

// All tests share this one table. The detection tests compare addresses of its records and names,
// so it has to be the same map that detection uses, handed out by reference.
const linguist::LanguageMap& languages() { return test_tables::languages(); }

// Looks up a record that the test takes for granted. A missing name is recorded as a failure and
// an empty record is returned, so the caller can go on; that record is static because the function
// returns a reference.
const linguist::Language& language(const std::string& name) {
  const auto it = languages().find(name);
  if (it == languages().end()) {
    ADD_FAILURE() << "no language " << name;
    static const linguist::Language none;
    return none;
  }
  return it->second;
}

// Lowers ASCII letters only and does not depend on the locale. Bytes of multi-byte UTF-8
// characters pass through unchanged.
std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// ---------------------------------------------------------------------------
// The embedded table

TEST(EmbeddedTable, RecordAndTypeCounts) {
  // The four counts below add up to this total: 537 + 177 + 69 + 18 = 801, so no record has a type
  // outside them.
  EXPECT_EQ(languages().size(), 801u);
  std::map<linguist::LanguageType, int> types;
  for (const auto& [name, lang] : languages()) ++types[lang.type];
  EXPECT_EQ(types[linguist::LanguageType::Programming], 537);
  EXPECT_EQ(types[linguist::LanguageType::Data], 177);
  EXPECT_EQ(types[linguist::LanguageType::Markup], 69);
  EXPECT_EQ(types[linguist::LanguageType::Prose], 18);
}

TEST(EmbeddedTable, OptionalFieldPresence) {
  std::map<std::string, int> present;
  int alias_total = 0;
  int extension_total = 0;
  for (const auto& [name, lang] : languages()) {
    // Each has_value() adds 0 or 1. Adding 0 still creates the key, so a field that no record
    // carries would show up as a zero in the comparison and not as a missing entry.
    present["extensions"] += lang.extensions.has_value();
    present["filenames"] += lang.filenames.has_value();
    present["aliases"] += lang.aliases.has_value();
    present["interpreters"] += lang.interpreters.has_value();
    present["color"] += lang.color.has_value();
    present["codemirror_mode"] += lang.codemirror_mode.has_value();
    present["codemirror_mime_type"] += lang.codemirror_mime_type.has_value();
    present["group"] += lang.group.has_value();
    present["fs_name"] += lang.fs_name.has_value();
    present["wrap"] += lang.wrap.has_value();
    if (lang.aliases) alias_total += static_cast<int>(lang.aliases->size());
    if (lang.extensions) extension_total += static_cast<int>(lang.extensions->size());
  }
  const std::map<std::string, int> expected = {
      {"extensions", 755}, {"color", 661},     {"codemirror_mode", 297}, {"codemirror_mime_type", 297},
      {"aliases", 243},    {"filenames", 106}, {"interpreters", 87},     {"group", 84},
      {"wrap", 29},        {"fs_name", 1},
  };
  EXPECT_EQ(present, expected);
  EXPECT_EQ(alias_total, 407);
  // Counts pairs of language and extension, so an extension claimed by three languages counts
  // three times. The extension index holds 1443 distinct keys for these 1695 pairs.
  EXPECT_EQ(extension_total, 1695);
}

TEST(EmbeddedTable, WrapIsAlwaysTrueAndOnlyFstarHasFsName) {
  for (const auto& [name, lang] : languages()) {
    // The condition asks whether the field is present, and the check inside asks for its value. A
    // record with "wrap": false would pass the first and fail the second.
    if (lang.wrap) {
      EXPECT_TRUE(*lang.wrap) << name;
    }
    if (lang.fs_name) {
      EXPECT_EQ(name, "F*");
      EXPECT_EQ(*lang.fs_name, "Fstar");
    }
  }
  EXPECT_EQ(language("F*").fs_name, std::optional<std::string>("Fstar"));
}

TEST(EmbeddedTable, ExtensionSpelling) {
  int multi_dot = 0;
  std::set<std::string> capitalised;
  for (const auto& [name, lang] : languages()) {
    if (!lang.extensions) continue;
    // A list that is present has at least one entry, so an absent list is the one way for a
    // language to have no extensions.
    EXPECT_FALSE(lang.extensions->empty()) << name;
    for (const std::string& ext : *lang.extensions) {
      ASSERT_FALSE(ext.empty()) << name;
      EXPECT_EQ(ext[0], '.') << name << " " << ext;
      // Counts extensions with an inner dot, such as ".rs.in". They are the reason file names need
      // several candidates and not just the part after the last dot.
      if (std::count(ext.begin(), ext.end(), '.') > 1) ++multi_dot;
      // Spelling matters because the extension index keeps these capitals: ".TextGrid" is a key
      // and ".textgrid" is not.
      if (std::any_of(ext.begin(), ext.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) capitalised.insert(ext);
      // The cast is needed because std::isspace is undefined for negative values, and char may be
      // signed.
      const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
      EXPECT_TRUE(std::none_of(ext.begin(), ext.end(), space)) << name << " " << ext;
    }
  }
  EXPECT_EQ(multi_dot, 40);
  const std::set<std::string> expected = {".TextGrid",        ".Dsr",       ".4DForm",    ".4DProject",
                                          ".JSON-tmLanguage", ".stTheme",   ".tmCommand", ".tmLanguage",
                                          ".tmPreferences",   ".tmSnippet", ".tmTheme",   ".OutJob",
                                          ".PcbDoc",          ".PrjPCB",    ".SchDoc"};
  EXPECT_EQ(capitalised, expected);
}

TEST(EmbeddedTable, AliasSpelling) {
  int capitalised = 0;
  int spaced = 0;
  for (const auto& [name, lang] : languages()) {
    if (!lang.aliases) continue;
    for (const std::string& alias : *lang.aliases) {
      // Adds one per alias that has a capital letter, however many it has, because any_of yields a
      // bool.
      capitalised += std::any_of(alias.begin(), alias.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
      spaced += alias.find(' ') != std::string::npos;
    }
  }
  EXPECT_EQ(capitalised, 28);
  EXPECT_EQ(spaced, 55);
}

// Later stages key languages by lower-cased name and alias and need every
// such key to name one language.
TEST(EmbeddedTable, NamesAndAliasesAreUniqueIgnoringCase) {
  // Names go in before aliases, in two passes. An alias equal to another language's name is then
  // caught whichever of the two records comes first.
  std::map<std::string, std::string> owner;
  for (const auto& [name, lang] : languages()) {
    const auto [it, fresh] = owner.emplace(lower(name), name);
    EXPECT_TRUE(fresh) << name << " clashes with " << it->second;
  }
  for (const auto& [name, lang] : languages()) {
    if (!lang.aliases) continue;
    for (const std::string& alias : *lang.aliases) {
      const auto [it, fresh] = owner.emplace(lower(alias), name);
      // A repeated alias is fine within one language, as when it equals the lower-cased name.
      // emplace does not overwrite, so it->second still holds the first owner, and a different one
      // means a clash.
      if (!fresh) {
        EXPECT_EQ(it->second, name) << "alias " << alias;
      }
    }
  }
}

TEST(EmbeddedTable, LanguageIdsAreUniqueAndInRange) {
  std::set<std::int64_t> ids;
  for (const auto& [name, lang] : languages()) {
    EXPECT_GE(lang.language_id, 0) << name;
    EXPECT_LE(lang.language_id, 1067292664) << name;
    EXPECT_TRUE(ids.insert(lang.language_id).second) << name;
  }
  // Both ends of the allowed range really occur, so the bounds are tight. Since 0 belongs to a
  // language, it cannot serve as a mark for "no id".
  EXPECT_TRUE(ids.count(0));
  EXPECT_TRUE(ids.count(1067292664));
}

TEST(EmbeddedTable, LanguagesWithoutExtensions) {
  std::set<std::string> without;
  for (const auto& [name, lang] : languages()) {
    if (!lang.extensions) without.insert(name);
  }
  // Holds 46 names, which agrees with the 801 records less the 755 that have extensions. The whole
  // set is compared, so both a new name and a lost one show up.
  const std::set<std::string> expected = {
      "Alpine Abuild",
      "Ant Build System",
      "Browserslist",
      "Cloud Firestore Security Rules",
      "CODEOWNERS",
      "crontab",
      "cURL Config",
      "Dune",
      "Earthly",
      "Elvish Transcript",
      "Gemfile.lock",
      "Git Attributes",
      "Git Commit",
      "Git Revision List",
      "Go Checksums",
      "Go Module",
      "Go Workspace",
      "Hosts File",
      "Isabelle ROOT",
      "JAR Manifest",
      "Julia REPL",
      "Maven POM",
      "Meson",
      "NPM Config",
      "OpenAPI Specification v2",
      "OpenAPI Specification v3",
      "OpenRC runscript",
      "Option List",
      "Pip Requirements",
      "Procfile",
      "Python console",
      "Quake",
      "Readline Config",
      "Record Jar",
      "Redirect Rules",
      "robots.txt",
      "ShellCheck Config",
      "Singularity",
      "Soong",
      "SSH Config",
      "TextMate Properties",
      "Tor Config",
      "Wget Config",
      "X Font Directory Index",
      "XCompose",
      "Xmake",
  };
  EXPECT_EQ(without, expected);
}

// One expected record in part. An absent aliases value means the record has no such field, which
// is not the same as an empty list.
struct RowCase {
  std::string name;
  Strings extensions;
  std::optional<Strings> aliases;
};

TEST(EmbeddedTable, RowsTheRegistryDependsOn) {
  // Lists are compared in their order, not as sets, so moving an extension within a record fails
  // too. Several rows overlap on purpose: C, C++ and Objective-C share .h, and Rust and
  // RenderScript share .rs.
  const std::vector<RowCase> rows = {
      {"C", {".c", ".cats", ".h", ".h.in", ".idc"}, std::nullopt},
      {"C++",
       {".cpp", ".c++", ".cc",  ".cp",  ".cppm", ".cxx", ".h",  ".h++", ".hh",  ".hpp",
        ".hxx", ".inc", ".inl", ".ino", ".ipp",  ".ixx", ".re", ".tcc", ".tpp", ".txx"},
       Strings{"cpp"}},
      {"Objective-C", {".m", ".h"}, Strings{"obj-c", "objc", "objectivec"}},
      {"Hack", {".hack", ".hh", ".hhi", ".php"}, std::nullopt},
      {"Rust", {".rs", ".rs.in"}, Strings{"rs"}},
      {"RenderScript", {".rs", ".rsh"}, std::nullopt},
      {"HTML", {".html", ".hta", ".htm", ".html.hl", ".inc", ".xht", ".xhtml"}, Strings{"xhtml"}},
      {"Ecmarkup", {".html"}, Strings{"ecmarkdown"}},
      {"jq", {".jq"}, std::nullopt},
      {"JSONiq", {".jq"}, std::nullopt},
  };
  for (const RowCase& row : rows) {
    SCOPED_TRACE(row.name);
    const linguist::Language& lang = language(row.name);
    EXPECT_EQ(lang.extensions, std::optional<Strings>(row.extensions));
    EXPECT_EQ(lang.aliases, row.aliases);
  }
}

TEST(EmbeddedTable, XmlRow) {
  const linguist::Language& xml = language("XML");
  ASSERT_TRUE(xml.extensions);
  // The list is long, so its size and a few members stand for the whole. ".rs" among them explains
  // why detecting "lib.rs" gives XML next to Rust.
  EXPECT_EQ(xml.extensions->size(), 109u);
  for (const char* ext : {".xml", ".rs", ".ts", ".tsx", ".mm", ".mod"}) {
    EXPECT_NE(std::find(xml.extensions->begin(), xml.extensions->end(), ext), xml.extensions->end()) << ext;
  }
  EXPECT_EQ(xml.aliases, std::optional<Strings>(Strings{"rss", "xsd", "wsdl"}));
}

TEST(EmbeddedTable, EveryFieldOfOneRecord) {
  const linguist::Language& cpp = language("C++");
  EXPECT_EQ(cpp.type, linguist::LanguageType::Programming);
  EXPECT_EQ(cpp.ace_mode, "c_cpp");
  EXPECT_EQ(cpp.tm_scope, "source.c++");
  EXPECT_EQ(cpp.language_id, 43);
  EXPECT_EQ(cpp.color, std::optional<std::string>("#f34b7d"));
  EXPECT_EQ(cpp.codemirror_mode, std::optional<std::string>("clike"));
  EXPECT_EQ(cpp.codemirror_mime_type, std::optional<std::string>("text/x-c++src"));
  // The optional fields this record lacks are checked as well, so a reader that put a value into
  // the wrong field would be noticed.
  EXPECT_FALSE(cpp.filenames);
  EXPECT_FALSE(cpp.interpreters);
  EXPECT_FALSE(cpp.group);
  EXPECT_FALSE(cpp.fs_name);
  EXPECT_FALSE(cpp.wrap);

  const linguist::Language& ecmarkup = language("Ecmarkup");
  EXPECT_EQ(ecmarkup.type, linguist::LanguageType::Markup);
  EXPECT_EQ(ecmarkup.group, std::optional<std::string>("HTML"));
  EXPECT_EQ(language("jq").interpreters,
            std::optional<Strings>(Strings{"gojq", "jaq", "jq", "jqjq", "jqq", "query-json"}));

  const linguist::Language& procfile = language("Procfile");
  EXPECT_FALSE(procfile.extensions);
  EXPECT_FALSE(procfile.aliases);
  EXPECT_EQ(procfile.filenames, std::optional<Strings>(Strings{"Procfile"}));

  EXPECT_EQ(language("TextGrid").extensions, std::optional<Strings>(Strings{".TextGrid"}));
  // Dereferences the optional directly, so the record must have extensions. The reference stays
  // valid because it points into the shared table.
  const Strings& json = *language("JSON").extensions;
  EXPECT_NE(std::find(json.begin(), json.end(), ".JSON-tmLanguage"), json.end());
}

// Compares all fourteen fields that a record array holds. A field added to Language has to be
// added here too, or the repeated-reading test will not see it differ.
bool same_language(const linguist::Language& a, const linguist::Language& b) {
  return a.type == b.type && a.ace_mode == b.ace_mode && a.tm_scope == b.tm_scope && a.language_id == b.language_id &&
         a.extensions == b.extensions && a.filenames == b.filenames && a.aliases == b.aliases &&
         a.interpreters == b.interpreters && a.color == b.color && a.codemirror_mode == b.codemirror_mode &&
         a.codemirror_mime_type == b.codemirror_mime_type && a.group == b.group && a.fs_name == b.fs_name &&
         a.wrap == b.wrap;
}

// Reading is deterministic: a second reading of a copy gives the same table.
TEST(EmbeddedTable, RepeatedReadsAgree) {
  const std::string_view embedded = test_tables::languages_json();
  // The exact size is tied to the embedded text, so any edit of the table has to change it. The
  // two checks after it show that the text is a bare object, with no white space around it.
  EXPECT_EQ(embedded.size(), 152442u);
  EXPECT_EQ(embedded.front(), '{');
  EXPECT_EQ(embedded.back(), '}');
  // Parsing from a buffer of its own shows that the result depends on the bytes alone and not on
  // where they are stored.
  const std::string copy(embedded);
  const auto copied = linguist::parse_languages(copy);
  ASSERT_TRUE(copied) << copied.error();
  // Together with the lookup of every name in the loop, equal sizes mean that both tables have the
  // same set of names.
  ASSERT_EQ(copied->size(), languages().size());
  for (const auto& [name, lang] : languages()) {
    const auto it = copied->find(name);
    ASSERT_NE(it, copied->end()) << name;
    EXPECT_TRUE(same_language(lang, it->second)) << name;
  }
}

// ---------------------------------------------------------------------------
// Reading table texts

const std::string REQUIRED = R"("type": "data", "ace_mode": "text", "tm_scope": "none", "language_id": 1)";

std::string table_of(const std::string& record_body) { return "{\"Foo\": {" + record_body + "}}"; }

// Returns a reference into the table passed in, so the caller has to keep that table in a variable
// while using the record. When reading failed or the names are not just Foo, a failure is recorded
// and an empty record comes back.
const linguist::Language& only_record(const std::expected<linguist::LanguageMap, std::string>& table) {
  static const linguist::Language none;
  if (!table) {
    ADD_FAILURE() << table.error();
    return none;
  }
  if (table->size() != 1 || !table->count("Foo")) {
    ADD_FAILURE() << "expected exactly the record Foo";
    return none;
  }
  return table->at("Foo");
}

// what only labels the case in the output. message is compared whole, so the wording and the
// position both belong to the expectation.
struct FailureCase {
  std::string what;
  std::string json;
  std::string message;
};

TEST(ParseLanguages, FailuresNameTheProblemAndWhereItWasFound) {
  // Lines and columns start at 1 and columns count bytes. A missing field is reported at the
  // closing brace, since only there is its absence certain; a duplicate at its second key; a bad
  // value where the value starts; and text that ends early one past the last byte, so the five
  // bytes {"Foo give column 6. Errors inside a token point at the offending byte: in "wrap": ture
  // the t at column 9 still fits, and the u at column 10 does not.
  const std::vector<FailureCase> cases = {
      {"record without tm_scope",
       "{\n"
       "  \"Foo\": {\n"
       "    \"type\": \"data\",\n"
       "    \"ace_mode\": \"text\",\n"
       "    \"language_id\": 1\n"
       "  }\n"
       "}\n",
       "missing field `tm_scope` at line 6 column 3"},
      {"the first missing field in field order is named", "{\"Foo\": {\"tm_scope\": \"none\"}}",
       "missing field `type` at line 1 column 28"},
      {"ace_mode before language_id", "{\"Foo\": {\"type\": \"data\",\n\"tm_scope\": \"none\"}\n}",
       "missing field `ace_mode` at line 2 column 19"},
      {"language_id is required", "{\"Foo\": {\"type\": \"data\", \"ace_mode\": \"t\", \"tm_scope\": \"none\"}}",
       "missing field `language_id` at line 1 column 61"},
      {"duplicate field",
       "{\"Foo\": {\n"
       "  \"type\": \"data\",\n"
       "  \"ace_mode\": \"text\",\n"
       "  \"type\": \"prose\"\n"
       "}}",
       "duplicate field `type` at line 4 column 3"},
      {"a null does not make a field free to give again",
       "{\"Foo\": {" + REQUIRED + ",\n\"color\": null,\n  \"color\": \"#000000\"}}",
       "duplicate field `color` at line 3 column 3"},
      {"type strings are case-sensitive",
       "{\"Foo\": {\n"
       "  \"type\": \"Programming\",\n"
       "  \"ace_mode\": \"text\", \"tm_scope\": \"none\", \"language_id\": 1\n"
       "}}",
       "unknown variant `Programming`, expected one of `data`, `programming`, `markup`, `prose` at line 2 column 11"},
      {"trailing garbage after the table", table_of(REQUIRED) + "\nx", "trailing characters at line 2 column 1"},
      {"a second table", "{}\n  {}", "trailing characters at line 2 column 3"},
      {"language_id beyond 64 bits",
       "{\"Foo\": {\n"
       "  \"type\": \"data\", \"ace_mode\": \"text\", \"tm_scope\": \"none\",\n"
       "  \"language_id\": 9223372036854775808\n"
       "}}",
       "invalid value: `9223372036854775808`, expected a signed 64-bit integer at line 3 column 18"},
      {"language_id below 64 bits",
       "{\"Foo\": {\"type\": \"data\", \"ace_mode\": \"text\", \"tm_scope\": \"none\",\n"
       "\"language_id\": -9223372036854775809}}",
       "invalid value: `-9223372036854775809`, expected a signed 64-bit integer at line 2 column 16"},
      {"language_id fraction",
       "{\"Foo\": {\"type\": \"data\", \"ace_mode\": \"text\", \"tm_scope\": \"none\",\n\"language_id\": 1.5}}",
       "invalid value: `1.5`, expected a signed 64-bit integer at line 2 column 16"},
      {"language_id exponent",
       "{\"Foo\": {\"type\": \"data\", \"ace_mode\": \"text\", \"tm_scope\": \"none\",\n\"language_id\": 1e3}}",
       "invalid value: `1e3`, expected a signed 64-bit integer at line 2 column 16"},
      {"language_id as a string",
       "{\"Foo\": {\"type\": \"data\", \"ace_mode\": \"text\", \"tm_scope\": \"none\",\n\"language_id\": \"1\"}}",
       "invalid type: string, expected a signed 64-bit integer at line 2 column 16"},
      {"missing colon",
       "{\"Foo\": {\n"
       "  \"type\" \"data\"\n"
       "}}",
       "expected `:` at line 2 column 10"},
      {"missing comma", "{\"Foo\": {\n  \"type\": \"data\"\n  \"ace_mode\": \"text\"}}",
       "expected `,` or `}` at line 3 column 3"},
      {"unclosed table", "{\n", "EOF while parsing an object at line 2 column 1"},
      {"unclosed string", "{\"Foo", "EOF while parsing a string at line 1 column 6"},
      {"empty text", "", "EOF while parsing a value at line 1 column 1"},
      {"only whitespace", " \n ", "EOF while parsing a value at line 2 column 2"},
      {"trailing comma in a list", table_of(REQUIRED + ",\n\"extensions\": [\".a\",]"),
       "trailing comma at line 2 column 21"},
      {"bare word", "{\"Foo\": {\"type\": data}}", "expected value at line 1 column 18"},
      {"misspelt literal", table_of(REQUIRED + ",\n\"wrap\": ture"), "invalid literal at line 2 column 10"},
      {"leading zero", table_of(REQUIRED + ",\n\"unknown\": 01"), "invalid number at line 2 column 13"},
      {"control character in a string", "{\"Foo\": {\"type\": \"da\tta\"}}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 21"},
      {"bad escape", "{\"Foo\": {\"type\": \"d\\ata\"}}", "invalid escape at line 1 column 21"},
      {"invalid UTF-8", "{\"Foo\": {\n\"type\": \"d\xff\"}}", "invalid UTF-8 at line 2 column 11"},
      {"bad continuation byte", "{\"F\xc3(\": 1}", "invalid UTF-8 at line 1 column 4"},
      {"text ends inside a UTF-8 sequence", "{\"Foo\xe2\x82", "EOF while parsing a string at line 1 column 8"},
      {"lone surrogate in a kept string", table_of(REQUIRED + ",\n\"group\": \"\\udc00\""),
       "lone trailing surrogate in hex escape at line 2 column 11"},
      {"table is not an object", "[\n]", "invalid type: array, expected an object of languages at line 1 column 1"},
      {"record is a string", "{\"Foo\":\n \"C\"}",
       "invalid type: string, expected a language record (an object or an array) at line 2 column 2"},
      {"extensions is a string", table_of(REQUIRED + ",\n\"extensions\": \".c\""),
       "invalid type: string, expected a list of strings at line 2 column 15"},
      {"extensions holds a number", table_of(REQUIRED + ",\n\"extensions\": [\".c\", 7]"),
       "invalid type: number, expected a string at line 2 column 22"},
      {"extensions holds a null", table_of(REQUIRED + ",\n\"extensions\": [null]"),
       "invalid type: null, expected a string at line 2 column 16"},
      {"wrap is a string", table_of(REQUIRED + ",\n\"wrap\": \"true\""),
       "invalid type: string, expected a boolean at line 2 column 9"},
      {"required field given as null", "{\"Foo\": {\"type\": null}}",
       "invalid type: null, expected a string at line 1 column 18"},
      {"unknown key with a malformed value", table_of(REQUIRED + ",\n\"x\": {\"a\": [1, 2,]}"),
       "trailing comma at line 2 column 18"},
      {"unknown key with garbage after its value", table_of(REQUIRED + ",\n\"x\": 12ab"),
       "expected `,` or `}` at line 2 column 8"},
      {"record array too short", "{\"Foo\": [\"data\", \"text\", \"none\", 1]}",
       "invalid length 4, expected a record array of 14 values at line 1 column 35"},
      {"record array too long",
       "{\"Foo\": [\"data\", \"text\", \"none\", 1, null, null, null, null, null, null, null, null, null, null,\n 5]}",
       "invalid length: a record array holds 14 values at line 2 column 2"},
      {"record array with a bad type", "{\"Foo\": [\"code\"]}",
       "unknown variant `code`, expected one of `data`, `programming`, `markup`, `prose` at line 1 column 10"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto table = linguist::parse_languages(c.json);
    // Fatal because error() may only be read from a failed result. The first wrongly accepted text
    // therefore ends the whole test, and the text is printed to identify it.
    ASSERT_FALSE(table) << "accepted: " << c.json;
    EXPECT_EQ(table.error(), c.message);
  }
}

TEST(ParseLanguages, ReadsEveryFieldOfAnObjectRecord) {
  // Values are chosen so that a field left at its default would show, with the awkward ones
  // included: the lowest 64-bit id, an empty list, and a boolean that is present but false.
  const auto table = linguist::parse_languages(R"({"Foo": {
    "type": "prose", "ace_mode": "markdown", "tm_scope": "text.md", "language_id": -9223372036854775808,
    "extensions": [".md", ".MD"], "filenames": ["README"], "aliases": ["foo lang"], "interpreters": [],
    "color": "#123456", "codemirror_mode": "gfm", "codemirror_mime_type": "text/x-gfm",
    "group": "Bar", "fs_name": "Foo_", "wrap": false}})");
  const linguist::Language& foo = only_record(table);
  EXPECT_EQ(foo.type, linguist::LanguageType::Prose);
  EXPECT_EQ(foo.ace_mode, "markdown");
  EXPECT_EQ(foo.tm_scope, "text.md");
  EXPECT_EQ(foo.language_id, INT64_MIN);
  EXPECT_EQ(foo.extensions, std::optional<Strings>(Strings{".md", ".MD"}));
  EXPECT_EQ(foo.filenames, std::optional<Strings>(Strings{"README"}));
  EXPECT_EQ(foo.aliases, std::optional<Strings>(Strings{"foo lang"}));
  EXPECT_EQ(foo.interpreters, std::optional<Strings>(Strings{}));  // empty, not absent
  EXPECT_EQ(foo.color, std::optional<std::string>("#123456"));
  EXPECT_EQ(foo.codemirror_mode, std::optional<std::string>("gfm"));
  EXPECT_EQ(foo.codemirror_mime_type, std::optional<std::string>("text/x-gfm"));
  EXPECT_EQ(foo.group, std::optional<std::string>("Bar"));
  EXPECT_EQ(foo.fs_name, std::optional<std::string>("Foo_"));
  // Present and false, which differs from an absent field; a check of has_value() alone would not
  // show the value.
  EXPECT_EQ(foo.wrap, std::optional<bool>(false));
}

TEST(ParseLanguages, LanguageIdFitsSigned64Bits) {
  // Covers both ends of the signed range. The numbers one step further, 9223372036854775808 and
  // -9223372036854775809, are among the failures above. A negative zero is read as a plain 0.
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"0", 0},
      {"-0", 0},
      {"1067292664", 1067292664},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    // The fields are written out because REQUIRED already ends in a language_id, and a second one
    // would be refused as a duplicate field.
    const auto table = linguist::parse_languages(
        table_of(R"("type": "data", "ace_mode": "text", "tm_scope": "none", "language_id": )" + text));
    EXPECT_EQ(only_record(table).language_id, value);
  }
}

TEST(ParseLanguages, AcceptsTheArrayFormOfARecord) {
  // In the array form the position names the field: the four required values come first, then the
  // ten optional ones in the same order as in the object tests. "HTML" in twelfth place is the
  // group, and a null holds the place of an absent value.
  const auto table = linguist::parse_languages(
      R"({"Foo": ["markup", "html", "text.html", 7, [".foo"], null, ["foo"], null,
                  "#ffffff", null, null, "HTML", null, true]})");
  const linguist::Language& foo = only_record(table);
  EXPECT_EQ(foo.type, linguist::LanguageType::Markup);
  EXPECT_EQ(foo.ace_mode, "html");
  EXPECT_EQ(foo.tm_scope, "text.html");
  EXPECT_EQ(foo.language_id, 7);
  EXPECT_EQ(foo.extensions, std::optional<Strings>(Strings{".foo"}));
  EXPECT_FALSE(foo.filenames);
  EXPECT_EQ(foo.aliases, std::optional<Strings>(Strings{"foo"}));
  EXPECT_FALSE(foo.interpreters);
  EXPECT_EQ(foo.color, std::optional<std::string>("#ffffff"));
  EXPECT_FALSE(foo.codemirror_mode);
  EXPECT_FALSE(foo.codemirror_mime_type);
  EXPECT_EQ(foo.group, std::optional<std::string>("HTML"));
  EXPECT_FALSE(foo.fs_name);
  EXPECT_EQ(foo.wrap, std::optional<bool>(true));
}

TEST(ParseLanguages, NullLeavesOptionalFieldsAbsent) {
  // For the ten optional fields null means the same as leaving the field out. A required field has
  // no such freedom: a null there is a type error.
  const auto table = linguist::parse_languages(
      table_of(REQUIRED +
               R"(, "extensions": null, "filenames": null, "aliases": null, "interpreters": null, "color": null,
         "codemirror_mode": null, "codemirror_mime_type": null, "group": null, "fs_name": null, "wrap": null)"));
  const linguist::Language& foo = only_record(table);
  EXPECT_FALSE(foo.extensions);
  EXPECT_FALSE(foo.filenames);
  EXPECT_FALSE(foo.aliases);
  EXPECT_FALSE(foo.interpreters);
  EXPECT_FALSE(foo.color);
  EXPECT_FALSE(foo.codemirror_mode);
  EXPECT_FALSE(foo.codemirror_mime_type);
  EXPECT_FALSE(foo.group);
  EXPECT_FALSE(foo.fs_name);
  EXPECT_FALSE(foo.wrap);
}

TEST(ParseLanguages, SkipsUnknownKeysWhateverTheirValue) {
  // An unknown value has to be well formed but is not interpreted. A number too large for a double
  // passes, and so does a lone surrogate, which is an error in a string that is kept. The inner
  // "type": 3 must not be mistaken for the record's own type.
  const std::vector<std::string> values = {
      "null",
      "true",
      "-0.5e-7",
      "123456789012345678901234567890",
      "1E400",
      R"("\ud800 lone")",
      R"({"type": 3, "nested": [[[{}]]]})",
      "[]",
      R"([1, "two", {"three": [null]}])",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    // "Type" counts as unknown because keys are case-sensitive. The unknown keys stand before the
    // required ones, so reading has to resume at the right byte after each skipped value.
    const auto table = linguist::parse_languages(table_of(R"("Type": 1, "unknown": )" + value + ", " + REQUIRED));
    const linguist::Language& foo = only_record(table);
    EXPECT_EQ(foo.type, linguist::LanguageType::Data);
    EXPECT_EQ(foo.language_id, 1);
  }
}

TEST(ParseLanguages, DecodesEscapedNamesAndKeys) {
  const auto table = linguist::parse_languages(
      R"({"F\u006fo": {"typ\u0065": "d\u0061ta", "ace_mode": "a\"b",
                      "tm_scope": "\u00e9\ud83d\ude00", "language_id": 1}})");
  const linguist::Language& foo = only_record(table);
  EXPECT_EQ(foo.ace_mode, "a\"b");
  EXPECT_EQ(foo.tm_scope, "\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(ParseLanguages, LaterRecordOfTheSameNameWins) {
  // A language name may repeat, unlike a field within a record. The first Foo has a colour and the
  // last has none, which shows whether records are replaced or merged.
  const auto table = linguist::parse_languages(
      R"({"Foo": {"type": "data", "ace_mode": "a", "tm_scope": "s", "language_id": 1, "color": "#000000"},
          "Bar": {"type": "data", "ace_mode": "b", "tm_scope": "s", "language_id": 2},
          "Foo": {"type": "prose", "ace_mode": "c", "tm_scope": "s", "language_id": 3}})");
  ASSERT_TRUE(table) << table.error();
  ASSERT_EQ(table->size(), 2u);
  const linguist::Language& foo = table->at("Foo");
  EXPECT_EQ(foo.type, linguist::LanguageType::Prose);
  EXPECT_EQ(foo.ace_mode, "c");
  EXPECT_EQ(foo.language_id, 3);
  EXPECT_FALSE(foo.color);  // nothing of the replaced record survives
}

TEST(ParseLanguages, EmptyTableAndSurroundingWhitespace) {
  // An empty object is a valid table. The text has all four white space characters that JSON
  // allows, before, within and after the braces.
  const auto table = linguist::parse_languages(" \t\r\n{ }\n\n");
  ASSERT_TRUE(table) << table.error();
  EXPECT_TRUE(table->empty());
}

// Every proper prefix of a well-formed table is malformed only because it
// ends too early, so the error must be an end-of-text one at the very end.
TEST(ParseLanguages, EveryPrefixOfTheTableFailsAtItsEnd) {
  const std::string_view embedded = test_tables::languages_json();
  std::vector<std::size_t> cuts;
  // Parsing at every length would take too long, so the cuts are dense where they matter: each of
  // the first 300 lengths reaches into keys, strings and lists, a stride samples the middle, and
  // the last 39 test the closing brackets.
  for (std::size_t cut = 0; cut < 300; ++cut) cuts.push_back(cut);
  for (std::size_t cut = 300; cut < embedded.size(); cut += 4999) cuts.push_back(cut);
  for (std::size_t back = 1; back < 40; ++back) cuts.push_back(embedded.size() - back);
  for (const std::size_t cut : cuts) {
    const auto table = linguist::parse_languages(embedded.substr(0, cut));
    ASSERT_FALSE(table) << "accepted prefix of " << cut << " bytes";
    const std::string where = " at line 1 column " + std::to_string(cut + 1);
    EXPECT_TRUE(table.error().starts_with("EOF while parsing")) << cut << ": " << table.error();
    EXPECT_TRUE(table.error().ends_with(where)) << cut << ": " << table.error();
  }
}

// A damaged table must fail cleanly, with a position, wherever the damage is.
TEST(ParseLanguages, DamagedTableFailsWithAPosition) {
  const std::string_view embedded = test_tables::languages_json();
  // Most of these bytes have a meaning in JSON, so they can open or close something in the wrong
  // place. The NUL is a control character, and 0x80 is a continuation byte that cannot start a
  // UTF-8 character.
  for (const char damage : {'\0', '"', '{', ']', ':', '\\', '\x80'}) {
    for (std::size_t at = 0; at < embedded.size(); at += 7919) {
      std::string text(embedded);
      // Writing the same byte again would leave the text intact, so the position is no test of
      // damage.
      if (text[at] == damage) continue;
      text[at] = damage;
      const auto table = linguist::parse_languages(text);
      if (table) continue;  // some damage only renames or rewrites a value
      // Whatever the kind of error, the message must say where it was found; the exact column is
      // left open because it depends on how far reading got.
      EXPECT_NE(table.error().find(" at line 1 column "), std::string::npos) << table.error();
    }
  }
}

// ---------------------------------------------------------------------------
// File names and candidate extensions

struct FilenameCase {
  std::string path;
  std::optional<std::string> name;  // absent: "Not a filename"
};

TEST(GetFilenameFromPath, LastNormalComponent) {
  // The name is the last component after trailing slashes and "." parts are dropped, so "a/./"
  // gives "a". A final ".." gives no name at all and does not fall back to the part before it.
  // Only exactly one or two dots are special: "..." and "..hidden" are ordinary names.
  const std::vector<FilenameCase> cases = {
      {"lib.rs", "lib.rs"},
      {"src/lib.rs", "lib.rs"},
      {"/abs/dir/x.jq", "x.jq"},
      {"a/b/", "b"},
      {"a/b//", "b"},
      {"a//b", "b"},
      {"a/.", "a"},
      {"a/./", "a"},
      {"./x", "x"},
      {"../x", "x"},
      {".bashrc", ".bashrc"},
      {"dir/..hidden", "..hidden"},
      {"...", "..."},
      {"release-1.2/readme", "readme"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"//", std::nullopt},
      {".", std::nullopt},
      {"./", std::nullopt},
      {"/.", std::nullopt},
      {"..", std::nullopt},
      {"../", std::nullopt},
      {"a/..", std::nullopt},
      {"a/../", std::nullopt},
  };
  for (const FilenameCase& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    const auto name = linguist::get_filename_from_path(c.path);
    if (c.name) {
      ASSERT_TRUE(name) << name.error();
      EXPECT_EQ(*name, *c.name);
    } else {
      // The streamed value is evaluated only when the assertion fails, and in that case name does
      // hold a value.
      ASSERT_FALSE(name) << *name;
      EXPECT_EQ(name.error(), "Not a filename");
    }
  }
}

TEST(GetFilenameFromPath, FileNameMustBeUtf8) {
  // The byte e9 announces a three-byte UTF-8 character, but a dot follows it, so the name is
  // invalid. The error is the quoted form of the whole path, directory included, and not of the
  // name alone.
  const std::string bad = "dir/caf\xe9.rs";
  const auto name = linguist::get_filename_from_path(bad);
  ASSERT_FALSE(name);
  EXPECT_EQ(name.error(), dirtally::debug_quote(bad));

  // Only the file name is judged.
  const auto good = linguist::get_filename_from_path("caf\xe9/lib.rs");
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(*good, "lib.rs");
  EXPECT_EQ(linguist::get_filename_from_path("caf\xc3\xa9.rs").value_or(""), "caf\xc3\xa9.rs");
}

struct ExtensionsCase {
  std::string filename;
  Strings candidates;
};

TEST(ExtractExtensions, OneCandidatePerDotShortestFirst) {
  // Every dot starts a candidate that runs to the end of the name and includes the dot. A leading
  // dot counts too, so ".bashrc" is its own candidate, and a final dot gives ".". Case is kept.
  // Nothing here asks whether a candidate is known; that is left to detection.
  const std::vector<ExtensionsCase> cases = {
      {"a.b.c", {".c", ".b.c"}},
      {"lib.rs", {".rs"}},
      {"build.rs.in", {".in", ".rs.in"}},
      {"a.b.c.d", {".d", ".c.d", ".b.c.d"}},
      {"Makefile", {}},
      {"", {}},
      {".bashrc", {".bashrc"}},
      {"x.", {"."}},
      {"a..b", {".b", "..b"}},
      {"...", {".", "..", "..."}},
      {"caf\xc3\xa9.t\xc3\xa9st", {".t\xc3\xa9st"}},
  };
  for (const ExtensionsCase& c : cases) {
    SCOPED_TRACE(c.filename);
    EXPECT_EQ(linguist::extract_extensions(c.filename), c.candidates);
  }
}

// ---------------------------------------------------------------------------
// The extension index

TEST(ExtensionIndex, Figures) {
  const linguist::ExtensionIndex& index = test_tables::extension_index();
  EXPECT_EQ(index.size(), 1443u);
  for (const auto& [ext, names] : index) {
    EXPECT_FALSE(names.empty()) << ext;
    // An ordered set: strictly ascending, so without repeats.
    EXPECT_EQ(std::ranges::adjacent_find(names, std::greater_equal<>{}), names.end()) << ext;
  }
}

// The index holds exactly the (extension, language) pairs of the table.
TEST(ExtensionIndex, MatchesTheTable) {
  // Both sides are flattened to sets of pairs and compared, so a pair missing from the index and a
  // pair too many are both found.
  std::set<std::pair<std::string, std::string>> from_table;
  for (const auto& [name, lang] : languages()) {
    if (!lang.extensions) continue;
    for (const std::string& ext : *lang.extensions) from_table.emplace(ext, name);
  }
  std::set<std::pair<std::string, std::string>> from_index;
  for (const auto& [ext, names] : test_tables::extension_index()) {
    for (const std::string_view name : names) from_index.emplace(ext, name);
  }
  EXPECT_EQ(from_index, from_table);
}

// An empty names list stands for an extension that is not in the index. The two cannot be
// confused, because every key of the index has at least one language.
struct IndexCase {
  std::string extension;
  Strings names;  // empty: not a key
};

TEST(ExtensionIndex, KeysAreExactAndSetsAreInByteOrder) {
  // Keys carry the leading dot and the table's own spelling, so ".RS" and "rs" find nothing. Byte
  // order puts capitals before small letters, which is why JSONiq comes before jq.
  const std::vector<IndexCase> cases = {
      {".h", {"C", "C++", "Objective-C"}},
      {".rs", {"RenderScript", "Rust", "XML"}},
      {".rs.in", {"Rust"}},
      {".jq", {"JSONiq", "jq"}},
      {".html", {"Ecmarkup", "HTML"}},
      {".json", {"JSON", "OASv2-json", "OASv3-json"}},
      {".d", {"D", "DTrace", "Makefile"}},
      {".TextGrid", {"TextGrid"}},
      {".textgrid", {}},
      {".RS", {}},
      {"rs", {}},
      {".bashrc", {}},
      {".", {}},
  };
  const linguist::ExtensionIndex& index = test_tables::extension_index();
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.extension);
    const auto it = index.find(c.extension);
    if (c.names.empty()) {
      EXPECT_EQ(it, index.end());
    } else {
      ASSERT_NE(it, index.end());
      // The index holds views of the names, so they are copied into strings to compare with the
      // expected list.
      EXPECT_EQ(Strings(it->second.begin(), it->second.end()), c.names);
    }
  }
  for (const char* shared : {".inc", ".hh"}) {
    ASSERT_TRUE(index.count(shared)) << shared;
    // Checks membership only. The binary search depends on the names being in ascending order.
    EXPECT_TRUE(std::ranges::binary_search(index.at(shared), "C++")) << shared;
  }
  EXPECT_TRUE(std::ranges::binary_search(index.at(".inc"), "HTML"));
  EXPECT_TRUE(std::ranges::binary_search(index.at(".hh"), "Hack"));
}

// ---------------------------------------------------------------------------
// Detection

struct DetectionCase {
  std::string path;
  Strings languages;
};

TEST(DetectLanguageByExtension, LongestKnownCandidateWins) {
  // Detection takes the longest candidate that is a key, and that key's languages alone; shorter
  // candidates add nothing. "build.rs.in" is therefore only Rust, while "notes.backup.json" falls
  // back to .json because .backup.json is no key. Dots in directory names do not count, as
  // "dir.jq/x" shows. A name with no known extension is a success with no languages, not an error.
  const std::vector<DetectionCase> cases = {
      {"lib.rs", {"RenderScript", "Rust", "XML"}},
      {"build.rs.in", {"Rust"}},
      {"view.blade.php", {"Blade"}},  // .php is a key too, but shorter
      {"index.php", {"Hack", "PHP"}},
      {"build.gradle.kts", {"Gradle Kotlin DSL"}},
      {"dummy.h", {"C", "C++", "Objective-C"}},
      {"dummy.jq", {"JSONiq", "jq"}},
      {"a.b.c.d", {"D", "DTrace", "Makefile"}},
      {"Makefile", {}},
      {".bashrc", {}},
      {"MAIN.RS", {}},
      {"x.", {}},
      {"notes.backup.json", {"JSON", "OASv2-json", "OASv3-json"}},
      {"a.TextGrid", {"TextGrid"}},
      {"a.textgrid", {}},
      {"src/lib.rs", {"RenderScript", "Rust", "XML"}},
      {"/abs/path/lib.rs/", {"RenderScript", "Rust", "XML"}},
      {"release-1.2/readme", {}},
      {"dir.jq/x", {}},
      {"page.html", {"Ecmarkup", "HTML"}},
      {"x.inc",
       {"Assembly", "BitBake", "C++", "HTML", "Motorola 68K Assembly", "NASL", "PHP", "POV-Ray SDL", "Pascal", "Pawn",
        "SQL", "SourcePawn"}},
  };
  for (const DetectionCase& c : cases) {
    SCOPED_TRACE(c.path);
    const auto found = test_tables::detect(c.path);
    ASSERT_TRUE(found) << found.error();
    Strings names;
    for (const auto& [name, record] : *found) {
      names.emplace_back(name);
      // The records are the table's own, not copies.
      const auto it = languages().find(std::string(name));
      ASSERT_NE(it, languages().end()) << name;
      // Comparing addresses shows that a result points into the table. It can be used only while
      // that table exists.
      EXPECT_EQ(record, &it->second) << name;
      EXPECT_EQ(name.data(), it->first.data()) << name;
    }
    // The order is part of the expectation, and it is byte order: for ".inc", POV-Ray SDL comes
    // before Pascal because a capital O sorts before a small a.
    EXPECT_EQ(names, c.languages);
  }
}

TEST(DetectLanguageByExtension, FailsWithoutAFileName) {
  // These paths end in no usable name. That is an error, unlike a named file such as Makefile,
  // which is detected as no language.
  for (const std::string path : {"", "/", ".", "..", "src/..", "a/../"}) {
    SCOPED_TRACE("path \"" + path + "\"");
    const auto found = test_tables::detect(path);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "Not a filename");
  }
  // The byte ff does not occur in valid UTF-8. Although the extension itself is readable,
  // detection stops at the file name and passes on its error, the quoted path.
  const std::string bad = "x\xff.rs";
  const auto found = test_tables::detect(bad);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), dirtally::debug_quote(bad));
}

}  // namespace
