// Whole detections: path and content in, language and deciding strategy out.
// Many cases are Linguist's own test fixtures, rebuilt from what they hold.
#include <gtest/gtest.h>

#include <string>

#include "detect/detect.h"
#include "lang.h"

namespace dirtally {
namespace {

// One detection and its expected outcome. The content is an owning string because some cases
// contain NUL bytes and others are assembled at run time; the views refer to literals, which
// outlive the case.
struct Case {
  std::string_view path;
  std::string content;
  std::string_view language;  // canonical name; empty for none
  Strategy strategy;
  std::uint64_t size = UINT64_MAX;  // the content's size unless given
};

// Passes the size apart from the content, so a case can claim a file of 2 MiB while holding a few
// bytes. UINT64_MAX stands for "use the real length", so no case can claim that size itself.
Detection run(const Case& c) {
  const std::uint64_t size = c.size == UINT64_MAX ? c.content.size() : c.size;
  return detect_language(c.path, std::span<const char>(c.content.data(), c.content.size()), size);
}

// Maps NO_LANGUAGE to the empty name that the cases use, without asking language_name for it.
// Strategies are compared by name so that a failure prints words. Neither check stops the test: a
// wrong language and a wrong strategy are both reported, and the remaining cases still run.
void check(const Case& c) {
  const Detection got = run(c);
  const std::string_view got_name = got.language == NO_LANGUAGE ? "" : language_name(got.language);
  EXPECT_EQ(got_name, c.language) << c.path;
  EXPECT_EQ(strategy_name(got.strategy), strategy_name(c.strategy)) << c.path;
}

// Repeats a line, each copy ended by the given terminator, the last one too. The tests use it as
// padding that moves a modeline a known number of lines from the start or the end; a count of 0
// gives an empty string.
std::string lines(int count, const std::string& line, const char* end = "\n") {
  std::string out;
  for (int i = 0; i < count; ++i) out += line + end;
  return out;
}

// Most paths here have no extension or one of another language, so the result can only come from
// the modeline: a.c becomes python, and not_perl.pl becomes prolog. Names match in any letter
// case, and short names such as cpp and sh are resolved to the full language.
TEST(Detect, Modelines) {
  const Case cases[] = {
      {"Data/Modelines/ruby", "/* vim: set filetype=ruby: */\n", "ruby", Strategy::Modeline},
      {"Data/Modelines/ruby6", "# vim: syntax=Ruby\n", "ruby", Strategy::Modeline},
      {"Data/Modelines/ruby10", " ex: noexpandtab: ft=ruby\n", "ruby", Strategy::Modeline},
      {"Data/Modelines/ruby12", "vim<520: ft=ruby\n", "ruby", Strategy::Modeline},
      {"Data/Modelines/seeplusplus", "/* vim: set ft=cpp: */\n", "c++", Strategy::Modeline},
      {"Data/Modelines/seeplusplusEmacs1", "// -*-c++-*-\n", "c++", Strategy::Modeline},
      {"Data/Modelines/seeplusplusEmacs10", "// -*- foo-bar mode: c++ -*-\n", "c++", Strategy::Modeline},
      {"Data/Modelines/fundamentalEmacs.c", "// -*- fundamental -*-\n", "text", Strategy::Modeline},
      {"Data/Modelines/not_perl.pl", "/* vim: set filetype=pRoloG: */\n", "prolog", Strategy::Modeline},
      {"Data/Modelines/iamjs2.pl", "# vim: set titlestring=a\\ ft=perl:\n# vim: set ft=javascript:\n", "javascript",
       Strategy::Modeline},
      {"Data/Modelines/iamphp.inc", "; -*- MoDe: PhP;-*-\n", "php", Strategy::Modeline},
      {"Shell/_bashrc", "# vim: set ft=sh:\n", "shell", Strategy::Modeline},
      {"a.c", "/* -*- mode: python; coding: utf-8 -*- */\n", "python", Strategy::Modeline},
      {"a.c", "// -*- mode: python,foo -*-\n", "python", Strategy::Modeline},  // retried before the comma
      // The last lines, an unterminated last one included.
      {"a.c", lines(9, "x") + "/* vim: set ft=ruby: */\n", "ruby", Strategy::Modeline},
      {"a.c", "a\nb\n/* vim: set ft=ruby: */", "ruby", Strategy::Modeline},
      {"a.c", lines(9, "x") + "/* -*- mode: ruby -*- */\n", "ruby", Strategy::Modeline},
      {"a.c", "a\rb\r/* vim: set ft=ruby: */\rc\r", "ruby", Strategy::Modeline},
  };
  for (const auto& c : cases) check(c);
}

TEST(Detect, ModelineQuirks) {
  const std::string middle = lines(5, "x") + "/* vim: set ft=ruby: */\n" + lines(5, "x");
  const std::string near_end = lines(7, "x") + "# vim: set ft=ruby:\n" + lines(2, "x");
  const Case cases[] = {
      // Neither in the first five lines nor in the last five.
      {"a.c", middle, "c", Strategy::Extension},
      {"a.c", near_end, "ruby", Strategy::Modeline},
      // CRLF counts twice backwards: only about two lines are searched.
      {"a.c", lines(7, "x", "\r\n") + "# vim: set ft=ruby:\r\n" + lines(2, "x", "\r\n"), "c", Strategy::Extension},
      {"a.c", lines(8, "x", "\r\n") + "# vim: set ft=ruby:\r\n" + lines(1, "x", "\r\n"), "ruby", Strategy::Modeline},
      // A single line without a newline is never searched.
      {"a.c", "/* vim: set ft=ruby: */", "c", Strategy::Extension},
      {"a.c", "// -*- c++ -*-", "c", Strategy::Extension},
      // An Emacs modeline with an unknown mode decides: no Vim fallback.
      {"a.py", "# -*- mode: nosuchmode -*-\n# vim: set ft=ruby:\n", "python", Strategy::Extension},
      {"a.py", "# -*- coding: utf-8 -*-\n# vim: set ft=ruby:\n", "ruby", Strategy::Modeline},
      {"a.c", "/* vim: set ft=c++: */\n", "c", Strategy::Extension},
      {"a.vba", "\" Vimball Archiver\nUseVimball\nfinish\n\" vim: set ft=ruby:\n", "vim script", Strategy::Heuristics},
      // Above 1 MiB no modeline is looked for.
      {"a.py", "# vim: set ft=ruby:\n", "python", Strategy::Extension, 2 << 20},
      {"a.py", "# vim: set ft=ruby:\n", "ruby", Strategy::Modeline, 1 << 20},
  };
  for (const auto& c : cases) check(c);
}

// File names match whole, so PKGBUILD is shell but PKGBUILD.rb goes by its extension. From a
// shebang the interpreter's directory and version are dropped: python2.7 and python3.11 both give
// python. After env, options and assignments are skipped until a program appears; if none does,
// nothing is detected. A blank before the #! disables it.
TEST(Detect, FilenamesAndShebangs) {
  // A sh script that runs "exec ruby" on itself counts as ruby, not shell. The strategy reported
  // is the one that brought the candidates down to one, which is why a.pl shows Extension although
  // its shebang was read first.
  const Case cases[] = {
      {"src/Makefile", "all:\n", "makefile", Strategy::Filename},
      {"Maven POM/pom.xml", "<?xml version=\"1.0\"?>\n<project/>\n", "maven pom", Strategy::Filename},
      {"PKGBUILD", "pkgname=x\n", "shell", Strategy::Filename},
      {"PKGBUILD.rb", "x = 1\n", "ruby", Strategy::Extension},
      {"bin/run", "#!/usr/bin/python2.7\n", "python", Strategy::Shebang},
      {"bin/run", "#!/bin/sh\n# comment\n\nexec ruby $0 $@\n", "ruby", Strategy::Shebang},
      {"bin/run", "#!/usr/bin/env -S GH_TOKEN=ghp_*** deno run --allow-net\n", "typescript", Strategy::Shebang},
      {"bin/run", "#! /usr/bin/env A=003 B=149 C=150 D=xzd E=base64 F=tar G=gz H=head I=tail sh\n", "shell",
       Strategy::Shebang},
      {"bin/run", "#!/usr/bin/env python3.11\n", "python", Strategy::Shebang},
      {"bin/run", "#!/usr/bin/env -S python3 -u\n", "python", Strategy::Shebang},
      {"bin/run", "#!/usr/bin/env bin/crystal\n", "crystal", Strategy::Shebang},
      {"bin/run", "#!/usr/bin/env osascript -l JavaScript\n", "", Strategy::None},
      {"bin/run", " #!/usr/sbin/ruby\n", "", Strategy::None},
      {"bin/run", "#!/usr/bin/env\n", "", Strategy::None},
      {"TypeScript/main", "#!/usr/bin/env deno\nconsole.log(1);\n", "typescript", Strategy::Shebang},
      {"Python/run_tests.module", "#!/usr/bin/env python\nimport os\n", "python", Strategy::Shebang},
      {"Shell/crossbuild_liblua5.1", "#! /bin/sh\nexit 0\n", "shell", Strategy::Shebang},
      // perl names Perl and Pod: the extension narrows them to one.
      {"a.pl", "#! perl\nprint 1;\n", "perl", Strategy::Extension},
      {"bin/run", "#! perl\nprint 1;\n", "perl", Strategy::Classifier},
      // A shebang that names neither of the file name's languages leaves
      // both; neither centroid knows the shebang's token.
      {"hosts", "#!/bin/sh\n", "hosts file", Strategy::Fallback},
  };
  for (const auto& c : cases) check(c);
}

// A compound extension beats its last part: index.html.erb is html+erb, and a.cmake.in is cmake.
// Letter case is ignored. A name without a dot has no extension, so files called "md" or "txt"
// stay without a language.
TEST(Detect, Extensions) {
  // Where an extension is shared, the content chooses: foo.ts is xml when it opens with a TS
  // element, and foo.d.ts is typescript.
  const Case cases[] = {
      {"app/views/index.html.erb", "<%= x %>\n", "html+erb", Strategy::Extension},
      {"a.cmake.in", "set(x 1)\n", "cmake", Strategy::Extension},
      {"Foo.RB", "x = 1\n", "ruby", Strategy::Extension},
      {"X.JSON-TMLANGUAGE", "{}\n", "json", Strategy::Extension},
      {".gitignore", "*.o\n", "ignore list", Strategy::Filename},
      {"foo.d.ts", "let x: number;\n", "typescript", Strategy::Heuristics},
      {"foo.ts", "<TS version=\"2.1\">\n", "xml", Strategy::Heuristics},
      // Generic extensions name nothing by themselves.
      {"Generic/app/nil/foo.app", "hello\n", "", Strategy::None},
      {"foo.app", "{application, foo, [{vsn, \"1\"}]}.\n", "erlang", Strategy::Heuristics},
      {"Text/2.1.3", "hello\n", "text", Strategy::Heuristics},
      {"Text/output.2", "@%:@! /bin/sh\n", "text", Strategy::Heuristics},
      {"Data/README", "hello\n", "", Strategy::None},
      {"Data/md", "# hello\n", "", Strategy::None},
      {"Data/txt", "hello\n", "", Strategy::None},
      {"Data/defu.nkt", "hello\n", "", Strategy::None},
      {"Raku/chromosome.pl", "use v6;\nclass Chromosome {}\n", "raku", Strategy::Heuristics},
  };
  for (const auto& c : cases) check(c);
}

// Several cases share a path and differ only in content, so the difference in result comes from
// the content rules alone. When nothing specific matches, the rules can still name a default, and
// it is credited to them: "int x;" in a.h gives c by Heuristics, not by Extension.
TEST(Detect, HeuristicsChoose) {
  const Case cases[] = {
      {"a.h", "@interface Foo\n@end\n", "objective-c", Strategy::Heuristics},
      {"a.h", "namespace foo {\n}\n", "c++", Strategy::Heuristics},
      {"a.h", "int x;\n", "c", Strategy::Heuristics},
      {"a.md", "# Title\n", "markdown", Strategy::Heuristics},
      {"a.md", ";; Machine description\n(define_insn \"x\")\n", "gcc machine description", Strategy::Heuristics},
      {"a.frm", "VERSION 5.00\nBegin VB.Form Form1\n", "visual basic 6.0", Strategy::Heuristics},
      {"a.gts", "import x from 'y';\n", "glimmer ts", Strategy::Heuristics},
      {"a.pod", " =begin pod\n", "pod 6", Strategy::Heuristics},
      {"a.pod", "\r=begin pod\n", "pod", Strategy::Heuristics},  // [\s&&[^\r\n]] leaves CR out
      {"a.bf", "x\nusing System;\n", "beef", Strategy::Heuristics},
      {"a.al", "print 1;\n", "perl", Strategy::Heuristics},
      // A rule's language stands even when the extension does not list it.
      {"a.txt", "127.0.0.1 localhost\n", "hosts file", Strategy::Heuristics},
      {"a.txt", "[Adblock Plus 2.0]\n! comment\n", "adblock filter list", Strategy::Heuristics},
      // As a modeline, where one is looked for; as a heuristic elsewhere.
      {"a.txt", "vim:tw=78:ts=8:ft=help:norl:\n", "vim help file", Strategy::Modeline},
      {"a.txt", lines(6, "x") + "vim:tw=78:ts=8:ft=help:norl:\n" + lines(6, "x"), "vim help file",
       Strategy::Heuristics},
      {"a.txt", "hello\n", "text", Strategy::Heuristics},
      {"linguist.3", ".TH FOO 3\n.SH NAME\n", "roff manpage", Strategy::Heuristics},
  };
  for (const auto& c : cases) check(c);
}

// The XML declaration counts on the first or second line but not on the third, and not in a file
// above 1 MiB. It serves files that the earlier strategies leave open: a pom.xml with the same
// declaration is still decided by its file name.
TEST(Detect, XmlAndManpages) {
  // The manual page extensions can mean roff or roff manpage. Content with known tokens lets the
  // classifier choose; a lone newline has none, so test.1.in takes the first candidate. The .MAN
  // case shows that letter case does not matter here either.
  const Case cases[] = {
      {"XML/app.config", "<?xml version=\"1.0\"?>\n<configuration/>\n", "xml", Strategy::Xml},
      {"XML/AssertionIDRequestOptionalAttributes.xml.svn-base", "<?xml version=\"1.0\"?>\n<a/>\n", "xml",
       Strategy::Xml},
      {"a.config", "\n<?xml version=\"1.0\"?>\n", "xml", Strategy::Xml},
      {"a.config", "\n\n<?xml version=\"1.0\"?>\n", "", Strategy::None},
      {"a.config", "<?xml version=\"1.0\"?><a/>", "", Strategy::None},  // not a terminated line
      {"a.config", "<?xml version=\"1.0\"?>\n", "", Strategy::None, 2 << 20},
      {"Data/Manpages/linguist.1gh", ".TH LINGUIST 1\n", "roff manpage", Strategy::Classifier},
      {"Data/Manpages/dirent.h.0p", "x\n", "roff", Strategy::Classifier},
      {"Data/Manpages/test.1.in", "\n", "roff manpage", Strategy::Fallback},
      {"Data/Manpages/test.MAN", ".TH X 1\n.SH NAME\n", "roff manpage", Strategy::Heuristics},
  };
  for (const auto& c : cases) check(c);
}

// A NUL byte makes a.c binary in spite of its extension, while a.gif, a.pdf and a.jpg get no
// language without containing any NUL. Two exceptions keep theirs: PostScript, and text that
// starts with the UTF-16 byte order mark FF FE. An empty file is still judged by its path:
// __init__.py is python, and Data/blank has nothing to go by.
TEST(Detect, BinaryAndEmptyFiles) {
  // Contents with NUL bytes give their length explicitly, since a string built from a plain
  // literal would end at the first NUL. The length must count those bytes: "int x;", a newline and
  // the NUL make 8.
  const Case cases[] = {
      {"Binary/octocat.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "", Strategy::None},
      {"Binary/dog.o", std::string("\177ELF\2\1\1\0", 8), "", Strategy::None},
      {"Binary/git.deb", std::string("!<arch>\ndebian-binary   \0\x1f\x8b", 27), "", Strategy::None},
      {"a.c", std::string("int x;\n\0", 8), "", Strategy::None},
      {"a.gif", "GIF89a", "", Strategy::None},
      {"a.pdf", "%PDF-1.4\n", "", Strategy::None},
      {"a.jpg", "\xff\xd8\xff\xe0", "", Strategy::None},
      {"a.ps", std::string("%!PS-Adobe-3.0\n\0", 16), "postscript", Strategy::Extension},
      {"a.txt", std::string("\xff\xfeh\0i\0", 6), "text", Strategy::Heuristics},
      {"Data/README", "ISO-8859-2: \xb1\xe6\xea\n", "", Strategy::None},
      {"pkg/__init__.py", "", "python", Strategy::Extension},
      {"empty.md", "", "markdown", Strategy::Heuristics},
      {"empty.h", "", "c", Strategy::Heuristics},
      {"Makefile", "", "makefile", Strategy::Filename},
      {"Data/blank", "", "", Strategy::None},
  };
  for (const auto& c : cases) check(c);
}

// Where the classifier knows none of the file's tokens, the first candidate,
// in Linguist's order (byte order of names, or the heuristic rule's order).
TEST(Detect, FallbackTakesTheFirstCandidate) {
  // A lone newline holds no token, which forces the fallback. The last two cases are the contrast:
  // with real content the same kinds of file are decided by the classifier, so b.as becomes
  // angelscript where a.as fell back to actionscript.
  const Case cases[] = {
      {"a.as", "\n", "actionscript", Strategy::Fallback},
      {"a.cgi", "\n", "perl", Strategy::Fallback},
      {"a.spec", "\n", "python", Strategy::Fallback},
      {"a.mm", "\n", "objective-c++", Strategy::Fallback},
      {"a.mod", "\n", "linux kernel module", Strategy::Fallback},
      {"b.as", "void main() {}\n", "angelscript", Strategy::Classifier},
      {"hosts", "127.0.0.1 localhost\n", "hosts file", Strategy::Classifier},
  };
  for (const auto& c : cases) check(c);
}

// The other tests compare strategies through these names, so two strategies sharing a name would
// hide a wrong result there.
TEST(Detect, StrategyNames) {
  EXPECT_EQ(strategy_name(Strategy::None), "");
  EXPECT_EQ(strategy_name(Strategy::Modeline), "modeline");
  EXPECT_EQ(strategy_name(Strategy::Xml), "xml");
  EXPECT_EQ(strategy_name(Strategy::Classifier), "classifier");
  EXPECT_EQ(strategy_name(Strategy::Fallback), "fallback");
}

}  // namespace
}  // namespace dirtally
