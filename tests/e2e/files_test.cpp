// --format files: one line per counted file, in path order, with escapes.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using e2e::run_dirtally;

// Comparing whole paths as bytes would put a-b/z.rs and a.c before a/x.c, since '-' and '.' sort
// below '/'. Comparing by component puts everything under a first.
TEST(FilesFormat, LinesInPathOrderComponentByComponent) {
  e2e::Tree tree;
  tree.file("a/x.c", "int x;\n")
      .file("a/b/y.c", "1\n2\n3")
      .file("a-b/z.rs", "")
      .file("a.c", "\n")
      .file("docs/notes.xyz", "x\n")
      .file("docs/skip.o")
      .file("B/upper.go", "");
  // notes.xyz is picked by --ext alone, so its language field is empty but the tab stays. skip.o
  // matches neither option and is absent.
  const std::string expected =
      "go\tB/upper.go\n"
      "c\ta/b/y.c\n"
      "c\ta/x.c\n"
      "rust\ta-b/z.rs\n"
      "c\ta.c\n"
      "\tdocs/notes.xyz\n";
  for (const char* mode : {"tree", "direct"}) {
    // Depth 0 and a minimum of 9 would cut down a tree report; here neither they nor the count
    // mode may drop a line.
    auto got = run_dirtally({tree.root(), "--lang", "c,go,rust", "--ext", "xyz", "--format", "files", "--count-mode",
                             mode, "--max-depth", "0", "--min-count", "9", "--json-pretty"});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, expected) << mode;
  }
  // The line count becomes a middle field. y.c counts 3 although its last line has no newline.
  auto lines = run_dirtally({tree.root(), "--lang", "c", "--format", "FILES", "--lines"});
  EXPECT_EQ(lines.out, "c\t3\ta/b/y.c\nc\t1\ta/x.c\nc\t1\ta.c\n");
}

TEST(FilesFormat, EscapesBytesThatWouldBreakALineOrAField) {
  e2e::Tree tree;
  // The bell name is split in two because a hex escape takes in every hex digit after it, and
  // would swallow the "de" of "del".
  tree.file("tab\there.c")
      .file("new\nline.c")
      .file("back\\slash.c")
      .file("cr\rx.c")
      .file(std::string("bell\x07") + "del\x7f.c")
      .file(
          "bad\xff"
          "name.c")
      .file("d\tir/f.c");
  auto got = run_dirtally({tree.root(), "--lang", "c", "--format", "files"});
  EXPECT_EQ(got.status, 0);
  // Escaping the backslash too keeps a real one apart from an escape. The byte 0xFF is not valid
  // UTF-8 and becomes U+FFFD.
  EXPECT_EQ(got.out,
            "c\tback\\\\slash.c\n"
            "c\tbad\xEF\xBF\xBDname.c\n"
            "c\tbell\\x07del\\x7f.c\n"
            "c\tcr\\rx.c\n"
            "c\td\\tir/f.c\n"
            "c\tnew\\nline.c\n"
            "c\ttab\\there.c\n");
}

TEST(FilesFormat, EmptyTreeGivesNoOutput) {
  e2e::Tree tree;
  // The file exists but has no known language, so even a successful run prints nothing.
  tree.file("readme");
  auto got = run_dirtally({tree.root(), "--format", "files"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "");
}

}  // namespace

// With --detect linguist each line says which strategy named the file: the
// classifier where candidates remain, the fallback where it knows no token.
TEST(FilesFormat, LinguistStrategiesUpToTheClassifier) {
  e2e::Tree tree;
  // Both .S files share an extension, so only their contents can tell the two assemblers apart.
  // The lone newline in empty.cgi gives the classifier no token.
  tree.file("arch/x86/entry.S", "ENTRY(foo)\n\tpushl %ebp\n\txorl %eax, %eax\n\tpopl %ebp\n\tret\nENDPROC(foo)\n")
      .file("arch/m68k/head.S", "start:\n\tlea\tbuffer(pc),a0\n\tclr.l\td0\n\taddq.l\t#1,d0\n\tbne.s\tstart\n\trts\n")
      .file("pkg/foo.spec", "Name: foo\nVersion: 1.0\n\n%description\nFoo.\n\n%build\nmake\n\n%files\n%{_bindir}/foo\n")
      .file("cgi/empty.cgi", "\n")
      .file("src/main.c", "int main(void) { return 0; }\n")
      .file("src/x.h", "int x;\n");
  auto got = run_dirtally({tree.root(), "--detect", "linguist", "--lang", "all", "--format", "files"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.out,
            "motorola 68k assembly\tclassifier\tarch/m68k/head.S\n"
            "unix assembly\tclassifier\tarch/x86/entry.S\n"
            "perl\tfallback\tcgi/empty.cgi\n"
            "rpm spec\tclassifier\tpkg/foo.spec\n"
            "c\textension\tsrc/main.c\n"
            "c\theuristics\tsrc/x.h\n");
}
