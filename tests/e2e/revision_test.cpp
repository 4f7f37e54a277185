// --rev and --compare: commits counted from git's objects, checked against
// the same commits checked out and counted from disk.
#include <gtest/gtest.h>

#include "git_fixture.h"
#include "harness.h"

namespace {

using e2e::GitTree;
using e2e::replace_all;

// Every kind of entry a tree holds: files, an executable, a link, a
// submodule, hidden and skipped names, a name that is not UTF-8; two commits
// that add, remove and move files, and an annotated tag on the first.
void build_history(GitTree& tree) {
  // A file given no content is empty and adds a file but no lines; old.js, one character without a
  // newline, counts as one line. The sums expected in the tests below are made from these
  // contents.
  tree.file("src/a.c", "int a;\n").file("src/b.c", "1\n2\n").file("src/old.js", "x").file("gone/x.c").file("gone/y.c");
  tree.file("keep/k.py", "print(1)\n").file("run.sh", "#!/bin/sh\n").file(".hidden/h.c").file(".top.c");
  tree.file("build/skipped.c").file("node_modules/m.js").file("odd\xff/n.c", "\n");
  tree.chmod_path("run.sh", 0755).symlink("a.c", "src/link.c");
  tree.git("init -q");
  tree.file("sub/s.c");
  // sub becomes a repository with a commit of its own before the outer add -A, so the outer commit
  // records it as a submodule entry and not as files. Without that inner commit git refuses to add
  // it.
  tree.git("init -q", "sub");
  tree.git("add -A", "sub");
  tree.git("commit -qm sub", "sub");
  tree.git("add -A");
  tree.git("commit -qm one");
  tree.git("tag -a v1 -m first");
  tree.git("rm -rq gone");
  // git mv does not create new/, so when the first try fails, its message hidden, the fallback
  // makes the directory and moves the file again.
  tree.git("mv src/old.js new/old.js 2>/dev/null || (mkdir -p new && git mv src/old.js new/old.js)");
  tree.file("src/c.c", "c\n").file("src/new.go", "package x\n");
  tree.git("add -A");
  tree.git("commit -qm two");
}

e2e::Outcome run(const GitTree& tree, const std::string& path, std::vector<std::string> args) {
  args.insert(args.begin(), path);
  auto got = e2e::run_dirtally(args, e2e::RunOptions{.env = tree.env()});
  got.out = e2e::mask_scan_time(got.out);
  return got;
}

// A report without its "rev" member, with the root's path replaced.
std::string comparable(std::string report, const std::string& path) {
  // Cuts from the member's name through the comma after its value, so the members on either side
  // stay joined by one comma. A disk report has no such member and keeps its text here.
  const auto rev = report.find("\"rev\":");
  if (rev != std::string::npos) report.erase(rev, report.find(',', rev) + 1 - rev);
  return replace_all(report, path, "/ROOT");
}

TEST(Revision, CountsACommitAsItsCheckoutOnDiskCounts) {
  GitTree tree;
  build_history(tree);
  // v1 and HEAD~1 name the same commit, once through the annotated tag and once directly. The name
  // lengths 2, 4 and 6 keep the worktree directories apart, so a further revision needs another
  // length.
  for (const std::string rev : {"v1", "HEAD", "HEAD~1"}) {
    // Named as the root is, so the reports match but for the paths.
    const std::string checkout = tree.base() + "/checkout-" + std::to_string(rev.size()) + "/proj";
    tree.git("worktree add -q --detach '" + checkout + "' " + rev);
    for (const auto& extra :
         std::vector<std::vector<std::string>>{{},
                                               {"--lines"},
                                               {"--format", "json"},
                                               {"--format", "json", "--lines", "--count-mode", "direct"},
                                               {"--show-empty", "--format", "json"},
                                               {"--format", "files", "--lines"},
                                               {"--hidden", "--lang", "c"},
                                               {"--exclude", "keep", "--lang", "c,python"}}) {
      // A checkout's file set, as git lists it, is the commit's.
      auto args = extra;
      args.push_back("--git");
      auto disk = run(tree, checkout, args);
      // Turns the list into that of the second run, so the disk run has to come first. Even when
      // extra is empty, args[0] in the message below then exists.
      args.back() = "--rev";
      args.push_back(rev);
      auto counted = run(tree, tree.root(), args);
      EXPECT_EQ(counted.status, 0) << counted.err;
      EXPECT_EQ(comparable(counted.out, tree.root()), comparable(disk.out, checkout)) << rev << " " << args[0];
    }
  }
}

TEST(Revision, JsonNamesTheCommitAndSubdirectoriesKeepTheirPlace) {
  GitTree tree;
  build_history(tree);
  const std::string head = tree.git("rev-parse HEAD").substr(0, 40);
  // src/ holds a.c, b.c, c.c and new.go; link.c, a symbolic link, is not counted. All four lie
  // directly in the report's root, which does not count as a directory with files, hence 0.
  auto got = run(tree, tree.path("src"), {"--rev", "HEAD", "--format", "json"});
  EXPECT_EQ(got.out, "{\"root\":\"src\",\"path\":\"" + e2e::real_path(tree.path("src")) + "\",\"rev\":\"" + head +
                         "\",\"count_mode\":\"tree\",\"lang\":\"all\",\"language_counts\":{\"c\": 3,\"go\": 1},"
                         "\"max_depth\":null,\"total_files\":4,\"dirs_with_files\":0,\"tree\":{\"name\":\"src\","
                         "\"path\":\"" +
                         e2e::real_path(tree.path("src")) + "\",\"files\":4,\"children\":[]}}");
}

TEST(Compare, TextShowsTheUnionWithChanges) {
  GitTree tree;
  build_history(tree);
  // v1 is an annotated tag, so plain rev-parse would give the id of the tag object; ^{commit}
  // peels it to the commit, whose id the report shows.
  const std::string v1 = tree.git("rev-parse v1^{commit}").substr(0, 40);
  auto got = run(tree, tree.root(), {"--rev", "HEAD", "--compare", "v1"});
  EXPECT_EQ(got.status, 0) << got.err;
  // HEAD has src/c.c, src/new.go and new/old.js where v1 had gone/x.c, gone/y.c and src/old.js, so
  // the total stays 10. gone/ keeps a row at 0 because the base has it. C falls from 6 files to 5,
  // and unchanged languages are left out of the changes.
  EXPECT_EQ(got.out,
            "all file statistics (Tree View):\n"
            "============================================================\n"
            "proj/ (10)\n"
            "├── build/ (1)\n"
            "├── gone/ (0, -2)\n"
            "├── keep/ (1)\n"
            "├── new/ (1, +1)\n"
            "├── node_modules/ (1)\n"
            "├── odd\xEF\xBF\xBD/ (1)\n"
            "└── src/ (4, +1)\n"
            "============================================================\n"
            "Total matching files: 10 (+0)\n"
            "Directories containing files: 6 (+0)\n"
            "Languages (Top 5): c=5,javascript=2,go=1,python=1,shell=1\n"
            "Changed languages (Top 5): c=-1,go=+1\n"
            "Compared with: " +
                v1 +
                "\n"
                "Scan time: <masked>\n");
  // gone/ loses two files yet no lines, as both were empty. src/ gains c.c with its one line: 1 +
  // 2 + 1 = 4.
  auto lines = run(tree, tree.root(), {"--rev", "HEAD", "--compare", "v1", "--lines", "--lang", "c"});
  EXPECT_NE(lines.out.find("├── gone/ (0 files, 0 lines; -2, +0)\n"), std::string::npos) << lines.out;
  EXPECT_NE(lines.out.find("└── src/ (3 files, 4 lines; +1, +1)\n"), std::string::npos) << lines.out;
  EXPECT_NE(lines.out.find("Total lines: 5 (+1)\n"), std::string::npos) << lines.out;
}

TEST(Compare, JsonPutsEachBaseMemberAfterItsTwin) {
  GitTree tree;
  build_history(tree);
  const std::string head = tree.git("rev-parse HEAD").substr(0, 40);
  const std::string v1 = tree.git("rev-parse v1^{commit}").substr(0, 40);
  auto got = run(tree, tree.root(),
                 {"--rev", "HEAD", "--compare", "v1", "--lang", "go,javascript", "--lines", "--format", "json"});
  const std::string path = e2e::real_path(tree.root());
  // Go is absent from the base, so the base language maps have no go key, whereas the new/
  // directory gets explicit zeros. JavaScript stays at 2 files: old.js moved, and the empty m.js
  // adds no line.
  EXPECT_EQ(
      got.out,
      "{\"root\":\"proj\",\"path\":\"" + path + "\",\"rev\":\"" + head + "\",\"base_rev\":\"" + v1 +
          "\",\"count_mode\":\"tree\",\"lang\":\"go,javascript\",\"language_counts\":{\"go\": 1,\"javascript\": 2},"
          "\"base_language_counts\":{\"javascript\": 2},\"language_lines\":{\"go\": 1,\"javascript\": 1},"
          "\"base_language_lines\":{\"javascript\": 1},\"max_depth\":null,\"total_files\":3,\"base_total_files\":2,"
          "\"total_lines\":2,\"base_total_lines\":1,\"dirs_with_files\":3,\"base_dirs_with_files\":2,"
          "\"tree\":{\"name\":\"proj\",\"path\":\"" +
          path +
          "\",\"files\":3,\"base_files\":2,\"lines\":2,"
          "\"base_lines\":1,\"children\":[{\"name\":\"new\",\"path\":\"" +
          path +
          "/new\",\"files\":1,"
          "\"base_files\":0,\"lines\":1,\"base_lines\":0,\"children\":[]},{\"name\":\"node_modules\",\"path\":\"" +
          path +
          "/node_modules\",\"files\":1,\"base_files\":1,\"lines\":0,\"base_lines\":0,\"children\":[]},"
          "{\"name\":\"src\",\"path\":\"" +
          path + "/src\",\"files\":1,\"base_files\":1,\"lines\":1,\"base_lines\":1,\"children\":[]}]}}");
  auto files = run(tree, tree.root(), {"--compare", "v1", "--format", "files"});
  EXPECT_EQ(files.status, 2);
  EXPECT_EQ(files.err, "error: --format files cannot be combined with --compare\nuse --help for usage.\n");
}

TEST(Revision, Failures) {
  GitTree tree;
  build_history(tree);
  struct Case {
    std::string path;
    std::vector<std::string> args;
    std::string err;
  };
  // tree.base() is the directory around the repository, not one itself. HEAD~9 goes back past the
  // two commits there are. new/ exists on disk and at HEAD, but v1 was made before it.
  const Case cases[] = {
      {tree.base(), {"--rev", "HEAD"}, "error: not a git repository: " + e2e::real_path(tree.base()) + "\n"},
      {tree.root(), {"--rev", "no-such-branch"}, "error: unknown revision: no-such-branch\n"},
      {tree.root(), {"--compare", "HEAD~9"}, "error: unknown revision: HEAD~9\n"},
      {tree.path("gone"), {"--rev", "HEAD"}, ""},
      {tree.path("new"), {"--rev", "v1"}, "error: new does not exist at v1\n"},
  };
  std::filesystem::create_directories(tree.path("gone"));
  for (const auto& c : cases) {
    if (c.err.empty()) continue;
    auto got = run(tree, c.path, c.args);
    EXPECT_EQ(got.status, 1) << c.err;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
  }
  // A blob that is gone from the object database.
  const std::string blob = tree.git("rev-parse HEAD:src/c.c").substr(0, 40);
  // A loose object lies in a directory named by the first two digits of its id, in a file named by
  // the other 38. This needs build_history to leave the objects unpacked.
  std::filesystem::remove(tree.path(".git/objects/" + blob.substr(0, 2) + "/" + blob.substr(2)));
  // Line counts need the blob's content, so the run meets the gap and prints no partial report.
  auto missing = run(tree, tree.root(), {"--rev", "HEAD", "--lines"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "error: no such object " + blob + " at src/c.c in HEAD\n");
}

}  // namespace

namespace {

// Enough blobs that a commit's are read on every core, packed with deltas.
void build_many(GitTree& tree) {
  tree.git("init -q");
  std::string text = "int a;\n";
  for (int i = 0; i < 150; ++i) {
    // Each file holds the text of the one before plus two lines, from 3 lines in f0 to 301 in
    // f149, so the blobs are near copies that git can store as deltas.
    text += "/* line " + std::to_string(i) + " */\nint v" + std::to_string(i) + ";\n";
    const std::string dir = "d" + std::to_string(i % 7) + "/";
    tree.file(dir + "f" + std::to_string(i) + (i % 3 == 0 ? ".h" : i % 3 == 1 ? ".c" : ".py"), text);
  }
  tree.git("add -A");
  tree.git("commit -qm many");
  // Moves the loose objects into a pack, which the damage at the end of the test needs.
  tree.git("gc -q --aggressive");
}

}  // namespace

TEST(Revision, ManyBlobsReadOnEveryCoreCountAsTheCheckout) {
  GitTree tree;
  build_many(tree);
  for (const auto& extra :
       std::vector<std::vector<std::string>>{{"--lines", "--format", "files"},
                                             {"--sloc", "--bytes", "--detect", "linguist", "--format", "files"},
                                             {"--bytes", "--format", "files"},
                                             {"--github", "--format", "files"}}) {
    auto disk = extra;
    disk.push_back("--git");
    auto commit = extra;
    commit.insert(commit.end(), {"--rev", "HEAD"});
    // Nothing changed since the commit, so the working tree is the checkout and both runs share
    // one root; the outputs are compared as they are, without comparable().
    auto want = run(tree, tree.root(), disk);
    auto got = run(tree, tree.root(), commit);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out) << extra[0];
  }
  // A damaged pack is met by the count, which names the object as ever.
  for (const auto& entry : std::filesystem::directory_iterator(tree.path(".git/objects/pack"))) {
    if (entry.path().extension() != ".pack") continue;
    // git leaves packs read-only, so the owner needs write permission before the file can be cut.
    // The index beside it stays whole and still points at offsets past the cut.
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    std::filesystem::resize_file(entry.path(), std::filesystem::file_size(entry.path()) / 2);
  }
  auto damaged = run(tree, tree.root(), {"--rev", "HEAD", "--lines"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.out, "");
  // Which objects fall beyond the cut depends on how git laid out the pack, so the message is
  // compared by its prefix alone.
  EXPECT_TRUE(damaged.err.starts_with("error: ")) << damaged.err;
}
