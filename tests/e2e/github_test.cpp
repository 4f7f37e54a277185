// --github and --linguist-rules: what GitHub's language bar counts, on a
// repository whose statistics were worked out by hand.
#include <gtest/gtest.h>

#include "git_fixture.h"
#include "harness.h"

namespace {

using e2e::GitTree;

// Two commits. Counted at HEAD: build/gen.c (7 bytes, tracked though a plain
// walk skips build/), src/a.c (22), src/APKBUILD (Alpine Abuild, group
// Shell, 5), src/b.py (Ruby by linguist-language, 4) and src/min.css (7).
// Left out: vendor/ and .github/ (vendored), docs/ (documentation), the
// source map (generated), data.json (a data language).
void build(GitTree& tree) {
  // Each content string is also a byte count that later expectations use: the line in src/a.c is
  // 21 characters plus the newline, hence 22. Changing a text here means reworking the sizes,
  // totals and percentages below.
  tree.file("src/a.c", "int main(){return 0;}\n").file("src/b.py", "x=1\n").file("vendor/v.c", "int v;\n");
  tree.file("docs/x.md", "# Doc\n").file("build/gen.c", "int b;\n").file("data.json", "{\"a\":1}\n");
  tree.file(".github/w.yml", "name: x\n").file("src/APKBUILD", "echo\n");
  // Part of the first commit, so that HEAD~1 too reports src/b.py as Ruby.
  tree.file(".gitattributes", "src/b.py linguist-language=Ruby\n");
  tree.git("init -q");
  tree.git("add -A");
  tree.git("commit -qm one");
  // The second commit adds one counted file and one left out, so HEAD~1 differs from HEAD by
  // src/min.css alone: 4 files and 38 bytes against 5 and 45.
  tree.file("src/min.css", "body{}\n").file("src/x.js.map", "{\"version\":3}\n");
  tree.git("add -A");
  tree.git("commit -qm two");
}

// Tab-separated language, deciding rule, size in bytes and path. Rows follow the path in byte
// order, which puts src/APKBUILD before src/a.c.
const std::string HEAD_FILES =
    "c\textension\t7\tbuild/gen.c\n"
    "shell\tfilename\t5\tsrc/APKBUILD\n"
    "c\textension\t22\tsrc/a.c\n"
    "ruby\tattribute\t4\tsrc/b.py\n"
    "css\textension\t7\tsrc/min.css\n";

// The fixture leaves nothing uncommitted, so the disk and HEAD must give the same rows.
TEST(GitHub, TheWorkTreeAndItsCommitAlike) {
  GitTree tree;
  build(tree);
  auto disk = tree.report({"--github", "--format", "files"});
  EXPECT_EQ(disk.status, 0) << disk.err;
  EXPECT_EQ(disk.out, HEAD_FILES);
  EXPECT_EQ(tree.report({"--github", "--rev", "HEAD", "--format", "files"}).out, HEAD_FILES);
  // src/min.css is still on disk here; its absence shows that the files come from the named
  // commit.
  auto older = tree.report({"--github", "--rev", "HEAD~1", "--format", "files"});
  EXPECT_EQ(older.out,
            "c\textension\t7\tbuild/gen.c\nshell\tfilename\t5\tsrc/APKBUILD\nc\textension\t22\tsrc/a.c\n"
            "ruby\tattribute\t4\tsrc/b.py\n");
  // Shares are of bytes, not files: C has 7 + 22 = 29 of 45 bytes, or 64.44%, and within src/ 22
  // of 38, or 57.89%. In the count by files css, ruby and shell tie at 1 and stand in order of
  // name.
  auto text = tree.report({"--github", "--by-language"});
  EXPECT_EQ(text.out,
            "all file statistics (Tree View):\n"
            "============================================================\n"
            "proj/ (5 files, 45 bytes)  c=64.44%,css=15.56%,shell=11.11%,ruby=8.89%\n"
            "├── build/ (1 file, 7 bytes)  c=100.00%\n"
            "└── src/ (4 files, 38 bytes)  c=57.89%,css=18.42%,shell=13.16%,ruby=10.53%\n"
            "============================================================\n"
            "Total matching files: 5\n"
            "Total bytes: 45\n"
            "Directories containing files: 2\n"
            "Languages (Top 5): c=2,css=1,ruby=1,shell=1\n"
            "Bytes by language (Top 5): c=29,css=7,shell=5,ruby=4\n"
            "Language shares (Top 5): c=64.44%,css=15.56%,shell=11.11%,ruby=8.89%\n"
            "Scan time: <masked>\n");
  // Depth 0 must not shrink the totals, which still cover all 4 files and 29 + 4 + 5 = 38 bytes.
  auto json = tree.report({"--github", "--rev", "HEAD~1", "--format", "json", "--max-depth", "0"});
  EXPECT_NE(json.out.find("\"language_counts\":{\"c\": 2,\"ruby\": 1,\"shell\": 1},\"language_bytes\":{\"c\": 29,"
                          "\"ruby\": 4,\"shell\": 5},\"max_depth\":0,\"total_files\":4,\"total_bytes\":38,"),
            std::string::npos)
      << json.out;
}

TEST(GitHub, ExcludedFilesAndTheirReasons) {
  GitTree tree;
  build(tree);
  // Reason, language and path, again in path order. The language field is empty except for
  // data.json, the one file here dropped because of its language.
  const std::string excluded =
      "vendored\t\t.gitattributes\n"
      "vendored\t\t.github/w.yml\n"
      "undetectable\tjson\tdata.json\n"
      "documentation\t\tdocs/x.md\n"
      "generated\t\tsrc/x.js.map\n"
      "vendored\t\tvendor/v.c\n";
  EXPECT_EQ(tree.report({"--github", "--format", "excluded"}).out, excluded);
  EXPECT_EQ(tree.report({"--github", "--rev", "HEAD", "--format", "excluded"}).out, excluded);
  // --lang selects by group: Shell takes the Alpine Abuild file.
  EXPECT_EQ(tree.report({"--github", "--lang", "shell", "--format", "files"}).out,
            "shell\tfilename\t5\tsrc/APKBUILD\n");
}

TEST(GitHub, EmptyFilesHaveNoLanguageUnlessAnAttributeNamesIt) {
  GitTree tree;
  build(tree);
  tree.file("src/empty.c", "").file("src/named.c", "");
  // file() overwrites, so the Ruby line is repeated to keep src/b.py as it was. Neither this
  // change nor the two empty files are added to git; the report on the work tree sees them all the
  // same.
  tree.file(".gitattributes", "src/b.py linguist-language=Ruby\nsrc/named.c linguist-language=C\n");
  auto files = tree.report({"--github", "--format", "files", "--lang", "c"});
  // src/named.c is listed with 0 bytes, while src/empty.c, whose extension alone suggests C, is
  // missing.
  EXPECT_EQ(files.out, "c\textension\t7\tbuild/gen.c\nc\textension\t22\tsrc/a.c\nc\tattribute\t0\tsrc/named.c\n");
  auto excluded = tree.report({"--github", "--format", "excluded"});
  EXPECT_NE(excluded.out.find("empty\t\tsrc/empty.c\n"), std::string::npos) << excluded.out;
  // Without the statistics rules an empty file is detected as before.
  auto plain = tree.report({"--detect", "linguist", "--git", "--lang", "c", "--format", "files"});
  EXPECT_NE(plain.out.find("c\textension\tsrc/empty.c\n"), std::string::npos) << plain.out;
}

TEST(GitHub, OverridesInBothDirections) {
  GitTree tree;
  build(tree);
  // One override for each direction: vendor/v.c and data.json come in, src/a.c goes out, so five
  // rows become six.
  tree.file(".gitattributes",
            "src/b.py linguist-language=Ruby\nvendor/** -linguist-vendored\nsrc/a.c linguist-generated\n"
            "data.json linguist-detectable\n");
  auto got = tree.report({"--github", "--format", "files"});
  EXPECT_EQ(got.out,
            "c\textension\t7\tbuild/gen.c\n"
            "json\theuristics\t8\tdata.json\n"
            "shell\tfilename\t5\tsrc/APKBUILD\n"
            "ruby\tattribute\t4\tsrc/b.py\n"
            "css\textension\t7\tsrc/min.css\n"
            "c\textension\t7\tvendor/v.c\n");
  // The committed attribute files, not the work tree's, decide a commit.
  EXPECT_EQ(tree.report({"--github", "--rev", "HEAD", "--format", "files"}).out, HEAD_FILES);
}

TEST(LinguistRules, WithoutGroupsBytesOrTheDetectableRule) {
  GitTree tree;
  build(tree);
  // --git brings in build/, which a plain walk skips. Despite --hidden, .github/w.yml stays out,
  // since the vendored rule still holds.
  auto got = tree.report({"--detect", "linguist", "--linguist-rules", "--git", "--hidden", "--format", "files"});
  // No size column here, and src/APKBUILD keeps its own language instead of the group Shell.
  // data.json is listed without any attribute.
  EXPECT_EQ(got.out,
            "c\textension\tbuild/gen.c\n"
            "json\theuristics\tdata.json\n"
            "alpine abuild\tfilename\tsrc/APKBUILD\n"
            "c\textension\tsrc/a.c\n"
            "ruby\tattribute\tsrc/b.py\n"
            "css\textension\tsrc/min.css\n");
  // report() rewrites standard output only, so the error text is compared exactly as printed.
  auto usage = tree.report({"--linguist-rules"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err, "error: --linguist-rules needs --detect linguist\nuse --help for usage.\n");
}

}  // namespace
