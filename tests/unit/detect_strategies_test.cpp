// The strategies one by one, and the build-time tables against the language
// tables the rest of the program uses.
#include <gtest/gtest.h>

#include <string>

#include "detect/detection_data.h"
#include "detect/lines.h"
#include "detect/strategies.h"
#include "lang.h"
#include "lang/language_data.h"
#include "support/linguist_tables.h"

namespace dirtally {
namespace {

namespace data = detection_data;

// The span borrows the text and takes its length from the view, so NUL bytes inside a view built
// with a length are kept.
std::span<const char> bytes(std::string_view text) { return {text.data(), text.size()}; }

// Linguist's H and F as the modeline strategy joins them.
std::string head_lines(std::string_view text) {
  std::string out;
  // header_end gives the offset just past the header, and append_lines writes each line ending as
  // LF, so CRLF and CR texts compare with plain LF strings.
  detect::append_lines(out, bytes(text).first(detect::header_end(bytes(text), 5)));
  return out;
}
std::string last_lines(std::string_view text) {
  std::string out;
  detect::append_lines(out, bytes(text).subspan(detect::footer_start(bytes(text), 5)));
  // The line feed that stands for the text's final terminator is dropped. The foot can be empty
  // although the text ends with a terminator, as for "one\n", and pop_back on an empty string is
  // undefined.
  if (detect::ends_with_terminator(bytes(text)) && !out.empty()) out.pop_back();
  return out;
}

TEST(DetectLines, FirstAndLastLines) {
  struct Case {
    std::string_view text, head, foot;
  };
  const Case cases[] = {
      {"", "", ""},
      {"one", "", ""},
      {"one\n", "one\n", ""},
      {"1\n2\n3", "1\n2\n", "2\n3"},
      {"1\n2\n3\n4\n5\n6\n7\n", "1\n2\n3\n4\n5\n", "3\n4\n5\n6\n7"},
      {"1\n2\n3\n4\n5\n6\n7", "1\n2\n3\n4\n5\n", "3\n4\n5\n6\n7"},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n", "1\n2\n3\n4\n5\n", "5\n6"},
      {"1\r2\r3\r", "1\n2\n3\n", "2\n3"},
      {"1\n\n\n", "1\n\n\n", "\n"},
      {"\n1\n", "\n1\n", "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(head_lines(c.text), c.head) << c.text;
    EXPECT_EQ(last_lines(c.text), c.foot) << c.text;
  }
}

TEST(DetectModeline, AliasLookup) {
  EXPECT_EQ(detect::find_by_alias("C++"), language_id("c++"));
  // Spaces in a language name become hyphens in its alias, so the spelling with a space finds
  // nothing. Letter case does not matter.
  EXPECT_EQ(detect::find_by_alias("common-lisp"), language_id("common lisp"));
  EXPECT_EQ(detect::find_by_alias("common lisp"), NO_LANGUAGE);
  EXPECT_EQ(detect::find_by_alias("Emacs-Lisp"), language_id("emacs lisp"));
  // The text before the comma decides, so python is found here, but not when it comes second.
  EXPECT_EQ(detect::find_by_alias("python,x"), language_id("python"));
  EXPECT_EQ(detect::find_by_alias("x,python"), NO_LANGUAGE);
  EXPECT_EQ(detect::find_by_alias(""), NO_LANGUAGE);
}

// One trailing group of a dot and digits is cut: python2.7 gives python2 and ruby1.9.3 gives
// ruby1.9, while "python3." keeps its dot because no digits follow. The "#!" must be the very
// first bytes, so a leading space or a byte order mark gives an empty result.
TEST(DetectShebang, Interpreters) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"#!/usr/bin/python2.7\n", "python2"},
      {"#!/usr/bin/ruby1.9.3\n", "ruby1.9"},
      {"#! perl\n", "perl"},
      {"#!perl -w\n", "perl"},
      {"#!/bin/sh\n\n\nexec ruby $0 $@\n", "ruby"},
      {"#!/bin/sh\n1\n2\n3\n4\nexec ruby $0 $@\n", "sh"},  // past the fifth line
      {"#!/bin/sh\nexec \"ruby\" \"$0\" \"$@\"\n", "sh"},
      {"#!/bin/sh\nexec ruby \"$0\" \"$@\"\n", "ruby"},
      {"#!/usr/bin/env -S GH_TOKEN=ghp_*** deno run --allow-net\n", "deno"},
      {"#! /usr/bin/env A=003 B=149 C=150 D=xzd E=base64 F=tar G=gz H=head I=tail sh\n", "sh"},
      {"#!/usr/bin/env -i --ignore-environment - python3\n", "python3"},
      {"#!/usr/bin/env -u X python\n", "X"},
      {"#!/usr/bin/env =x python\n", "=x"},
      {"#!/usr/bin/env A=1", "A=1"},
      {"#!/usr/bin/env bin/crystal\n", "crystal"},
      {"#!/usr/bin/env osascript -l JavaScript\n", ""},
      {"#!/usr/bin/osascript\n", "osascript"},
      {"#!/usr/bin/env\n", ""},
      {"#!\n", ""},
      {"#! \n", ""},
      {" #!/usr/sbin/ruby\n", ""},
      {"\xEF\xBB\xBF#!/bin/sh\n", ""},
      {"#!/bin/bash\r\n", "bash"},
      {"#!env python\n", "env"},
      {"#!/usr/local/bin/", "bin"},
      {"#!/usr/bin/python3.\n", "python3."},
  };
  for (const auto& [content, interpreter] : cases)
    EXPECT_EQ(detect::shebang_interpreter(bytes(content)), interpreter) << content;
}

TEST(DetectManpage, Names) {
  // A final .in is looked through, as in test.1.in, and a line feed ends the name as far as the
  // match goes, so "a.3\nb" counts as a.3.
  for (const std::string_view name : {"a.1", "linguist.1gh", "dirent.h.0p", "test.1.in", "a.3pm", "A.MAN", "a.mdoc",
                                      "a.n", "a.9x_y", "dir/a.8", "a.3\nb"})
    EXPECT_TRUE(detect::is_manpage_name(name)) << name;
  // A section is one digit, so a.10 fails, and section 0 needs its p: a.0p passes above but a.0
  // does not.
  for (const std::string_view name : {"a.10", "a.0", "a.1-x", "a.in", "a.man.x", "a1", "a.1/b", "a.mdocs", "a.p0"})
    EXPECT_FALSE(detect::is_manpage_name(name)) << name;
}

TEST(DetectBinary, PrefixesThenNul) {
  EXPECT_FALSE(detect::is_binary(bytes("")));
  EXPECT_FALSE(detect::is_binary(bytes("hello")));
  EXPECT_TRUE(detect::is_binary(bytes(std::string_view("a\0b", 3))));
  // The text prefixes are tried before the search for NUL, so a PostScript header or a UTF-16 or
  // UTF-32 byte order mark makes the content text despite its NUL bytes. The explicit lengths keep
  // those bytes in the view.
  EXPECT_FALSE(detect::is_binary(bytes(std::string_view("%!PS-Adobe-\0", 12))));
  EXPECT_FALSE(detect::is_binary(bytes(std::string_view("\x00\x00\xfe\xff\x00", 5))));
  EXPECT_FALSE(detect::is_binary(bytes(std::string_view("\xff\xfe\x00\x00", 4))));
  EXPECT_FALSE(detect::is_binary(bytes(std::string_view("\xfe\xff\x00", 3))));
  // These three hold no NUL, so the prefix alone makes them binary.
  EXPECT_TRUE(detect::is_binary(bytes("GIF87a")));
  EXPECT_TRUE(detect::is_binary(bytes("\xff\xd8\xff")));
  EXPECT_TRUE(detect::is_binary(bytes("%PDF-")));
  std::string late(1 << 20, 'x');
  late += '\0';
  EXPECT_FALSE(detect::is_binary(bytes(late)));  // past the first MiB
}

TEST(DetectSuffixes, Facts) {
  const auto facts = detect::suffix_facts("Foo.Cmake.IN");
  // The facts hold a range, first and count, into the shared language list, so the count must be
  // right before first is used as an index.
  ASSERT_EQ(facts.languages.count, 1u);
  EXPECT_EQ(language_name(data::language_lists()[facts.languages.first]), "cmake");
  EXPECT_EQ(facts.default_language, NO_LANGUAGE);  // "in" is no extension of the table
  EXPECT_TRUE(detect::suffix_facts("crossbuild_liblua5.1").generic);
  EXPECT_FALSE(detect::suffix_facts("a.1x").generic);
  EXPECT_EQ(detect::suffix_facts(".gitignore").default_language, NO_LANGUAGE);  // a leading dot is no extension
  EXPECT_EQ(detect::suffix_facts("a.h").default_language, language_id("c"));
  EXPECT_EQ(detect::suffix_facts("README").heuristic_block, data::NO_BLOCK);
}

// Language ids are those of the language tables; default languages are the
// extension rule's; aliases are Linguist's names and aliases.
TEST(DetectTables, AgreeWithTheLanguageTables) {
  // The alias is built by the rule AliasLookup shows: Common Lisp is looked up as common-lisp and
  // must give the id of "common lisp".
  for (const auto& [name, language] : test_tables::languages()) {
    std::string alias = ascii_lower(name);
    for (char& c : alias)
      if (c == ' ' || c == '\t') c = '-';
    EXPECT_EQ(detect::find_by_alias(alias), language_id(ascii_lower(name))) << name;
  }
  std::size_t defaults = 0;
  for (const auto& entry : data::suffixes()) {
    if (entry.default_language == data::NO_DEFAULT) continue;
    ++defaults;
    // The suffix is stored with its dot and looked up without it. The assertion stops the test
    // before an empty result is dereferenced.
    const auto known = find_known_extension(data::text(entry.suffix).substr(1));
    ASSERT_TRUE(known) << data::text(entry.suffix);
    EXPECT_EQ(extension_language(*known), entry.default_language) << data::text(entry.suffix);
  }
  // The loop shows that each default agrees with the extension rule. The equal count covers the
  // other direction, that no known extension lacks a default, as long as no suffix is listed
  // twice.
  EXPECT_EQ(defaults, language_data::extensions().size());
  EXPECT_EQ(data::linguist_order().size(), language_count());
}

}  // namespace
}  // namespace dirtally
