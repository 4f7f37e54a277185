// The walk's "no need to read" rule against the whole chain: over many
// generated names, contents and sizes, a file is never ruled out when
// detection gives it a selected language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect/detect.h"
#include "detect/detection_data.h"
#include "lang.h"

namespace dirtally {
namespace {

namespace data = detection_data;

// This is 2,097,152 bytes, past the 1 << 20 boundary tested below, so the rule may answer no at
// this size and a wrong no would show.
constexpr std::uint64_t LARGE = 2 << 20;

// The flags are indexed by language id, so the argument must be a real id. That is why
// expect_never_skipped returns on NO_LANGUAGE before it comes here.
std::vector<bool> only(LanguageId language) {
  std::vector<bool> selected(language_count(), false);
  selected[language] = true;
  return selected;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  // A suffix gets a letter in front, since a name that begins with its only dot has no extension.
  // The second form adds a directory with a dot of its own, dir.x, which is not part of the file's
  // name.
  for (const auto& entry : data::suffixes()) {
    out.push_back("f" + std::string(data::text(entry.suffix)));
    out.push_back("dir.x/F" + ascii_lower(data::text(entry.suffix)));
  }
  for (const auto& entry : data::filenames()) out.push_back("dir/" + std::string(data::text(entry.name)));
  for (const char* name : {"README", "a.1gh", "a.0p", "a.3.in", "a.man", "x.y.z", ".hidden", "a.", "a..c", "a.3\nb"})
    out.push_back(name);
  return out;
}

std::vector<std::string> contents() {
  // The entry with a NUL byte gives its length, 3, because a plain literal would end at the NUL
  // and leave just "a".
  std::vector<std::string> out = {
      "",
      "hello\n",
      std::string("a\0b", 3),
      "# vim: set ft=ruby:\n",
      "// -*- mode: c++ -*-\n",
      "<?xml version=\"1.0\"?>\n<a/>\n",
      ".TH LS 1\n.SH NAME\n",
      "@interface Foo\n@end\n",
      "namespace foo {}\n",
      "127.0.0.1 localhost\n",
      "{application, foo, [{vsn, \"1\"}]}.\n",
      "#!/bin/sh\nexec python $0 $@\n",
      "#! perl\n",
      "use v6;\n",
      "G04*\n",
  };
  return out;
}

// Every interpreter's shebang, for the names of the filename and extension
// tables that take candidates from it.
std::vector<std::string> shebangs() {
  std::vector<std::string> out;
  for (const auto& entry : data::interpreters())
    out.push_back("#!/usr/bin/env " + std::string(data::text(entry.name)) + "\n");
  return out;
}

// The size is passed apart from the content, so a few bytes can stand for the start of a large
// file. The check goes one way: a detected language must be allowed by the rule, but the rule may
// allow a language that detection does not choose.
void expect_never_skipped(const std::string& name, const std::string& content, std::uint64_t size) {
  const Detection detection = detect_language(name, std::span<const char>(content.data(), content.size()), size);
  if (detection.language == NO_LANGUAGE) return;
  const auto selected = only(detection.language);
  EXPECT_TRUE(may_detect_as_selected(name, size, &selected))
      << name << " (" << size << " bytes) is " << language_name(detection.language) << " by "
      << strategy_name(detection.strategy) << ": " << content;
}

TEST(MayDetectAsSelected, NeverRulesOutWhatDetectionSelects) {
  const auto all_names = names();
  for (const auto& name : all_names)
    for (const auto& content : contents()) {
      expect_never_skipped(name, content, content.size());
      expect_never_skipped(name, content, LARGE);
    }
  // Names times interpreters is a large product, so the shebangs are tried on the names at 0, 7,
  // 14 and so on. The names between them meet only the fixed contents above.
  for (std::size_t i = 0; i < all_names.size(); i += 7)
    for (const auto& content : shebangs()) {
      expect_never_skipped(all_names[i], content, content.size());
      expect_never_skipped(all_names[i], content, LARGE);
    }
}

// With size 0 there is no content left to learn from, so the name alone settles the answer in both
// directions, even for a file this small.
TEST(MayDetectAsSelected, EmptyFilesAreJudgedExactly) {
  const auto python = only(*language_id("python"));
  const auto markdown = only(*language_id("markdown"));
  EXPECT_TRUE(may_detect_as_selected("pkg/__init__.py", 0, &python));
  EXPECT_FALSE(may_detect_as_selected("pkg/__init__.py", 0, &markdown));
  EXPECT_TRUE(may_detect_as_selected("empty.md", 0, &markdown));
  EXPECT_FALSE(may_detect_as_selected("blank", 0, &python));
}

TEST(MayDetectAsSelected, RulesOutOnlyLargeFiles) {
  const auto go = only(*language_id("go"));
  EXPECT_TRUE(may_detect_as_selected("a.c", std::nullopt, &go));  // size unknown
  EXPECT_TRUE(may_detect_as_selected("a.c", 1 << 20, &go));       // a modeline may say go
  // The boundary is inclusive: at 1,048,576 bytes go is still possible for a.c, and one byte more
  // rules it out.
  EXPECT_FALSE(may_detect_as_selected("a.c", (1 << 20) + 1, &go));
  EXPECT_TRUE(may_detect_as_selected("a.go", LARGE, &go));
  EXPECT_TRUE(may_detect_as_selected("a.c", LARGE, nullptr));  // every language
  // A shebang can name any interpreter's language in any file.
  const auto python = only(*language_id("python"));
  EXPECT_TRUE(may_detect_as_selected("a.c", LARGE, &python));
  // Heuristics can name languages the extension does not list.
  const auto hosts = only(*language_id("hosts file"));
  EXPECT_TRUE(may_detect_as_selected("a.txt", LARGE, &hosts));
  // The same language at the same size is refused here, so the yes for a.txt comes from its
  // extension and not from the language alone.
  EXPECT_FALSE(may_detect_as_selected("a.c", LARGE, &hosts));
  const auto roff = only(*language_id("roff"));
  // The name has the man page form, a digit and letters after the last dot, which keeps roff
  // possible.
  EXPECT_TRUE(may_detect_as_selected("a.1gh", LARGE, &roff));
}

}  // namespace
}  // namespace dirtally
