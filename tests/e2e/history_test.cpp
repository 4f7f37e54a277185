// --history: every commit of the first-parent chain, each counted as --rev
// counts it.
#include <gtest/gtest.h>

#include "git_fixture.h"
#include "harness.h"

namespace {

using e2e::GitTree;

// Commits at fixed times, a day apart from 2024-03-01 12:00:00 UTC.
void commit(GitTree& tree, int day, const std::string& message) {
  // A day below 10 gets its zero here: day 1 gives '2024-03-01T12:00:00Z'. The single quotes
  // belong to the value and keep it one word on the command line. The month is fixed, so day has
  // to lie within 1 to 31.
  const std::string date = "'2024-03-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T12:00:00Z'";
  tree.git("add -A");
  // Author and committer date are set alike, so the date column reads the same whichever of the
  // two a report shows. The message is pasted between single quotes and must hold none itself.
  tree.git_with("GIT_AUTHOR_DATE=" + date + " GIT_COMMITTER_DATE=" + date, "commit -qm '" + message + "'");
}

// mig/ moves from Python to Go; temp/ appears, goes and comes back unchanged
// (the same tree again); a side branch is merged, and only first parents
// are followed.
void build_history(GitTree& tree) {
  tree.git("init -q");
  // Gives the first row of the text report: three files with 1 + 2 + 1 = 4 lines. The tests below
  // spell out sums made from these contents, so a change here changes them.
  tree.file("mig/a.py", "1\n").file("mig/b.py", "1\n2\n").file("top.c", "x\n");
  commit(tree, 1, "start");
  tree.file("temp/t.c", "t\n").file("temp/u.c", "u\n");
  commit(tree, 2, "temp");
  std::filesystem::remove(tree.path("mig/a.py"));
  tree.file("mig/a.go", "package a\n");
  std::filesystem::remove_all(tree.path("temp"));
  commit(tree, 3, "half");
  // Leaves main at the third commit. The day 4 commit is reached from HEAD through the merge's
  // second parent, so no row is dated 2024-03-04, though side/s.c is counted from the merge on.
  tree.git("checkout -qb side");
  tree.file("side/s.c", "s\n");
  commit(tree, 4, "side");
  tree.git("checkout -q main");
  tree.file("temp/t.c", "t\n").file("temp/u.c", "u\n");
  commit(tree, 5, "temp again");
  // The merge makes its own commit, so commit() cannot date it and the dates are given here. main
  // has to be checked out at this point, as the current branch becomes the first parent.
  tree.git_with("GIT_AUTHOR_DATE='2024-03-06T12:00:00Z' GIT_COMMITTER_DATE='2024-03-06T12:00:00Z'",
                "merge -q --no-ff -m merge side");
  std::filesystem::remove(tree.path("mig/b.py"));
  tree.file("mig/b.go", "package b\n\n");
  commit(tree, 7, "done");
}

// Puts the root ahead of the options, as the path to count, and masks the scan time, which differs
// between runs, so whole outputs can be compared. A test that counts a subdirectory has to call
// run_dirtally itself.
e2e::Outcome run(const GitTree& tree, std::vector<std::string> args) {
  args.insert(args.begin(), tree.root());
  auto got = e2e::run_dirtally(args, e2e::RunOptions{.env = tree.env()});
  got.out = e2e::mask_scan_time(got.out);
  return got;
}

// One full id per line, newest first. revs goes into the command line as it is, so it can carry a
// limit too, as in "HEAD -1".
std::string ids(const GitTree& tree, const std::string& revs) { return tree.git("rev-list --first-parent " + revs); }

TEST(History, TextHasALinePerCommitOldestFirst) {
  GitTree tree;
  build_history(tree);
  std::vector<std::string> commits;
  std::istringstream lines(ids(tree, "HEAD"));
  for (std::string line; std::getline(lines, line);) commits.insert(commits.begin(), line);
  // rev-list is newest first and each id was inserted at the front, so commits[0] is the start
  // commit and commits[5] is HEAD. The assertion ends the test before short_id can index a shorter
  // vector.
  ASSERT_EQ(commits.size(), 6u);
  auto got = run(tree, {"--history", "all", "--lines"});
  EXPECT_EQ(got.status, 0) << got.err;
  auto short_id = [&](int i) { return commits[static_cast<size_t>(i)].substr(0, 12); };
  EXPECT_EQ(got.out,
            "all file statistics, history of 6 commits:\n"
            "============================================================\n"
            "date commit files lines languages\n"
            "2024-03-01 " +
                short_id(0) +
                " 3 4 python=2,c=1\n"
                "2024-03-02 " +
                short_id(1) +
                " 5 6 c=3,python=2\n"
                "2024-03-03 " +
                short_id(2) +
                " 3 4 c=1,go=1,python=1\n"
                "2024-03-05 " +
                short_id(3) +
                " 5 6 c=3,go=1,python=1\n"
                "2024-03-06 " +
                short_id(4) +
                " 6 7 c=4,go=1,python=1\n"
                "2024-03-07 " +
                short_id(5) +
                " 6 7 c=4,go=2\n"
                "============================================================\n"
                "Scan time: <masked>\n");
  // The chain starts at HEAD~1, the merge, and a limit of two reaches back to day 5. With --lang
  // go each row counts a.go alone, and without --lines there is no lines column.
  auto two = run(tree, {"--history", "2", "--rev", "HEAD~1", "--lang", "go"});
  EXPECT_EQ(two.out,
            "go file statistics, history of 2 commits:\n"
            "============================================================\n"
            "date commit files languages\n"
            "2024-03-05 " +
                short_id(3) +
                " 1 go=1\n"
                "2024-03-06 " +
                short_id(4) +
                " 1 go=1\n"
                "============================================================\n"
                "Scan time: <masked>\n");
  auto one = run(tree, {"--history", "1", "--lang", "go"});
  EXPECT_EQ(one.out,
            "go file statistics, history of 1 commit:\n"
            "============================================================\n"
            "date commit files languages\n"
            "2024-03-07 " +
                short_id(5) +
                " 2 go=2\n"
                "============================================================\n"
                "Scan time: <masked>\n");
  // Every measure of the run names its column, in the measure order.
  auto measures = run(tree, {"--history", "1", "--lang", "go", "--bytes", "--lines"});
  // a.go has 10 bytes in 1 line and b.go 11 in 2, which gives 3 lines and 21 bytes. --bytes comes
  // first on the command line, yet lines is the first column.
  EXPECT_EQ(measures.out,
            "go file statistics, history of 1 commit:\n"
            "============================================================\n"
            "date commit files lines bytes languages\n"
            "2024-03-07 " +
                short_id(5) +
                " 2 3 21 go=2\n"
                "============================================================\n"
                "Scan time: <masked>\n");
}

TEST(History, JsonCommitsAreCountedAsRevCountsThem) {
  GitTree tree;
  build_history(tree);
  for (const auto& extra : std::vector<std::vector<std::string>>{
           {}, {"--lines", "--count-mode", "direct"}, {"--max-depth", "0", "--lang", "c"}, {"--show-empty"}}) {
    auto args = extra;
    args.insert(args.end(), {"--history", "all", "--format", "json"});
    auto history = run(tree, args);
    ASSERT_EQ(history.status, 0) << history.err;
    std::istringstream lines(ids(tree, "HEAD"));
    for (std::string id; std::getline(lines, id);) {
      auto rev_args = extra;
      rev_args.insert(rev_args.end(), {"--rev", id, "--format", "json"});
      const std::string single = run(tree, rev_args).out;
      // The commit's members as the single report writes them, from its
      // language counts to the end of its tree.
      const std::string members = single.substr(single.find("\"language_counts\""));
      // max_depth sits between the counts and the totals of a single report but stands ahead of
      // the commits in a history report, so the text is cut in two around it.
      const std::string counts = members.substr(0, members.find(",\"max_depth\""));
      const std::string rest = members.substr(members.find(",\"total_files\""));
      const auto at = history.out.find("{\"commit\":\"" + id + "\"");
      ASSERT_NE(at, std::string::npos) << id;
      const std::string mine = history.out.substr(at);
      EXPECT_TRUE(mine.find(counts) < mine.find("\"tree\"")) << id << "\n" << counts << "\n" << mine;
      // The last character of rest closes the single report and is dropped. mine runs on through
      // later commits, so finding the text is not enough: it has to start at the first total_files
      // after this commit's id.
      EXPECT_EQ(mine.find(rest.substr(0, rest.size() - 1)), mine.find(",\"total_files\"")) << id;
    }
  }
}

TEST(History, PrettyJsonForAShortHistory) {
  GitTree tree;
  build_history(tree);
  const std::string head = ids(tree, "HEAD -1").substr(0, 40);
  // Depth 0 cuts off the children, but the root still counts the files below it: a.go and b.go
  // give 2 files, both in mig/, hence one directory with files.
  auto got = run(tree, {"--history", "1", "--format", "json", "--json-pretty", "--max-depth", "0", "--lang", "go"});
  EXPECT_EQ(got.out,
            "{\n"
            "  \"root\": \"proj\",\n"
            "  \"path\": \"" +
                e2e::real_path(tree.root()) +
                "\",\n"
                "  \"count_mode\": \"tree\",\n"
                "  \"lang\": \"go\",\n"
                "  \"max_depth\": 0,\n"
                "  \"commits\": [\n"
                "    {\n"
                "      \"commit\": \"" +
                head +
                "\",\n"
                "      \"date\": \"2024-03-07T12:00:00Z\",\n"
                "      \"language_counts\": {\"go\": 2},\n"
                "      \"total_files\": 2,\n"
                "      \"dirs_with_files\": 1,\n"
                "      \"tree\":       {\n"
                "        \"name\":\"proj\",\n"
                "        \"path\":\"" +
                e2e::real_path(tree.root()) +
                "\",\n"
                "        \"files\":2,\n"
                "        \"children\":[]\n"
                "      }\n"
                "    }\n"
                "  ]\n"
                "}");
}

TEST(History, Errors) {
  GitTree tree;
  build_history(tree);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Bad options give status 2 and a usage hint; a revision git does not know gives status 1 and no
  // hint.
  const Case cases[] = {
      {{"--history", "0"}, 2, "error: invalid --history value: 0\nuse --help for usage.\n"},
      {{"--history", "x"}, 2, "error: invalid --history value: x\nuse --help for usage.\n"},
      {{"--history", "2", "--compare", "HEAD"},
       2,
       "error: --history cannot be combined with --compare\nuse --help for usage.\n"},
      {{"--history", "2", "--format", "files"},
       2,
       "error: --format files cannot be combined with --history\nuse --help for usage.\n"},
      {{"--history", "2", "--rev", "nope"}, 1, "error: unknown revision: nope\n"},
  };
  for (const auto& c : cases) {
    auto got = run(tree, c.args);
    EXPECT_EQ(got.status, c.status) << c.err;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
  }
}

// temp/ is absent from the first commit and from the third: its history
// starts at the second, and counts nothing at the third.
TEST(History, SubdirectoryStartsWhereItFirstExistsAndCountsNothingWhereAbsent) {
  GitTree tree;
  build_history(tree);
  std::vector<std::string> commits;
  std::istringstream lines(ids(tree, "HEAD"));
  for (std::string line; std::getline(lines, line);) commits.insert(commits.begin(), line);
  auto short_id = [&](int i) { return commits[static_cast<size_t>(i)].substr(0, 12); };
  for (const char* dir : {"temp", "temp/"}) {
    auto got = e2e::run_dirtally({tree.path(dir), "--history", "all"}, e2e::RunOptions{.env = tree.env()});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    // The first commit has no row because temp/ has not appeared yet, which leaves 5 of the 6. The
    // later absence keeps its row, with count 0 and nothing after the space where the languages
    // would stand.
    EXPECT_EQ(e2e::mask_scan_time(got.out),
              "all file statistics, history of 5 commits:\n"
              "============================================================\n"
              "date commit files languages\n"
              "2024-03-02 " +
                  short_id(1) +
                  " 2 c=2\n"
                  "2024-03-03 " +
                  short_id(2) +
                  " 0 \n"
                  "2024-03-05 " +
                  short_id(3) +
                  " 2 c=2\n"
                  "2024-03-06 " +
                  short_id(4) +
                  " 2 c=2\n"
                  "2024-03-07 " +
                  short_id(5) +
                  " 2 c=2\n"
                  "============================================================\n"
                  "Scan time: <masked>\n");
  }
  // A range whose one commit lacks it.
  auto recent = e2e::run_dirtally({tree.path("temp"), "--history", "1", "--rev", "HEAD~3", "--format", "json"},
                                  e2e::RunOptions{.env = tree.env()});
  // HEAD~3 is the day 3 commit, which dropped temp/. The limit of 1 ends the range there, so the
  // day 2 commit that holds temp/ does not help and the run fails.
  EXPECT_EQ(recent.status, 1);
  EXPECT_EQ(recent.err, "error: temp does not exist at HEAD~3 or before it\n");
  // Never in the range at all.
  tree.dir("never");
  // The directory was made on disk but not committed, so the path itself is there and the failure
  // comes from the commits. With no --rev the message names HEAD.
  auto never = e2e::run_dirtally({tree.path("never"), "--history", "all"}, e2e::RunOptions{.env = tree.env()});
  EXPECT_EQ(never.status, 1);
  EXPECT_EQ(never.out, "");
  EXPECT_EQ(never.err, "error: never does not exist at HEAD or before it\n");
}

}  // namespace
