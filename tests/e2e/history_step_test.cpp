// --history with --step: the commits kept are those git's own first-parent
// log gives, sampled by its dates; each is counted as --rev counts it; and
// the reports are written as the commits are counted.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "git_fixture.h"
#include "harness.h"

namespace {

using e2e::GitTree;

// Committer dates in commit order: across year ends and week starts, a
// zone east of UTC that puts a commit in the year before, equal stamps,
// and dates that go backwards.
const char* const DATES[] = {
    "2023-12-25T10:00:00Z", "2023-12-31T23:59:59Z", "2024-01-01T00:30:00+01:00", "2024-01-01T00:00:00Z",
    "2024-01-01T00:00:00Z", "2024-01-07T12:00:00Z", "2024-01-08T00:00:00Z",      "2024-01-05T09:00:00Z",
    "2024-01-09T09:00:00Z", "2024-02-29T23:59:59Z", "2024-03-01T00:00:00Z",      "2024-03-01T00:00:01Z",
    "2024-12-30T08:00:00Z", "2025-01-01T08:00:00Z", "2025-01-05T23:59:59Z",      "2025-01-06T00:00:00Z",
    "2024-06-01T00:00:00Z", "2025-02-01T00:00:00Z", "2025-02-02T00:00:00Z",      "2026-01-01T00:00:00Z",
};

void commit_at(GitTree& tree, const std::string& date, const std::string& message) {
  tree.git("add -A");
  tree.git_with("GIT_AUTHOR_DATE='" + date + "' GIT_COMMITTER_DATE='" + date + "'", "commit -qm '" + message + "'");
}

// A commit per date, each adding a file in one of three directories; a side
// branch merged half way, whose own commits are not on the chain.
void build(GitTree& tree) {
  tree.git("init -q");
  const std::size_t count = std::size(DATES);
  for (std::size_t i = 0; i < count; ++i) {
    if (i == count / 2) {
      tree.git("checkout -qb side");
      tree.file("side/s.rs", "fn s() {}\n");
      commit_at(tree, "2024-12-29T00:00:00Z", "side");
      tree.git("checkout -q main");
    }
    const std::string dir = std::string(1, static_cast<char>('a' + i % 3));
    tree.file(dir + "/f" + std::to_string(i) + (i % 2 ? ".c" : ".py"), std::string(i + 1, '\n'));
    commit_at(tree, DATES[i], "c" + std::to_string(i));
    if (i == count / 2) {
      tree.git_with("GIT_AUTHOR_DATE='2025-01-01T09:00:00Z' GIT_COMMITTER_DATE='2025-01-01T09:00:00Z'",
                    "merge -q --no-ff -m merge side");
    }
  }
}

struct LogEntry {
  std::string id;
  // The committer date's day, ISO week (Monday first), month and year in UTC.
  std::string day, week, month, year;
};

// The chain as git logs it, newest first, with its dates in UTC.
std::vector<LogEntry> first_parent_log(const GitTree& tree, const std::string& limit) {
  const std::string out = tree.git_with(
      "TZ=UTC", "log --first-parent " + limit + " --date=format-local:'%Y-%m-%d %G-%V %Y-%m %Y' --format='%H %cd'");
  std::vector<LogEntry> log;
  std::istringstream lines(out);
  for (LogEntry entry; lines >> entry.id >> entry.day >> entry.week >> entry.month >> entry.year;) log.push_back(entry);
  return log;
}

// What --step keeps, by its definition, oldest first.
std::vector<std::string> sampled(const std::vector<LogEntry>& log, const std::string& step) {
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (std::size_t i = 0; i < log.size(); ++i) {
    bool keep = i + 1 == log.size();
    if (std::isdigit(static_cast<unsigned char>(step[0]))) {
      keep = keep || i % std::stoul(step) == 0;
    } else {
      const LogEntry& e = log[i];
      const std::string& period = step == "day" ? e.day : step == "week" ? e.week : step == "month" ? e.month : e.year;
      keep = seen.insert(period).second || keep;
    }
    if (keep) kept.insert(kept.begin(), log[i].id);
  }
  return kept;
}

e2e::Outcome run(const GitTree& tree, std::vector<std::string> args) {
  args.insert(args.begin(), tree.root());
  auto got = e2e::run_dirtally(args, e2e::RunOptions{.env = tree.env()});
  got.out = e2e::mask_scan_time(got.out);
  return got;
}

// The text report's commits: the short ids of its rows.
std::vector<std::string> text_commits(const std::string& out) {
  std::vector<std::string> ids;
  std::istringstream lines(out);
  std::string line;
  for (int separators = 0; std::getline(lines, line);) {
    if (line.starts_with("====="))
      ++separators;
    else if (separators == 1 && !line.starts_with("date "))
      ids.push_back(line.substr(11, 12));
  }
  return ids;
}

TEST(HistorySampled, KeepsWhatTheFirstParentLogGivesByItsDates) {
  GitTree tree;
  build(tree);
  for (const std::string limit : {"all", "7", "1"}) {
    const auto log = first_parent_log(tree, limit == "all" ? "" : "-" + limit);
    ASSERT_EQ(log.size(), limit == "all" ? std::size(DATES) + 1 : std::stoul(limit));
    for (const std::string step : {"1", "2", "3", "5", "50", "day", "week", "month", "year"}) {
      std::vector<std::string> expected;
      for (const auto& id : sampled(log, step)) expected.push_back(id.substr(0, 12));
      auto got = run(tree, {"--history", limit, "--step", step});
      ASSERT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(text_commits(got.out), expected) << "--history " << limit << " --step " << step;
      const std::string head =
          "history of " + std::to_string(expected.size()) + (expected.size() == 1 ? " commit:\n" : " commits:\n");
      EXPECT_NE(got.out.find(head), std::string::npos) << got.out;
    }
  }
  // The period words in any case; a step of 1 is every commit.
  EXPECT_EQ(run(tree, {"--history", "all", "--step", "Month"}).out,
            run(tree, {"--history", "all", "--step", "month"}).out);
  EXPECT_EQ(run(tree, {"--history", "all", "--step", "1"}).out, run(tree, {"--history", "all"}).out);
}

TEST(HistorySampled, EachKeptCommitIsCountedAsRevCountsIt) {
  GitTree tree;
  build(tree);
  for (const std::string step : {"week", "3"}) {
    auto history = run(tree, {"--history", "all", "--step", step, "--format", "json", "--lines"});
    ASSERT_EQ(history.status, 0) << history.err;
    const auto kept = sampled(first_parent_log(tree, ""), step);
    std::size_t commits = 0;
    for (std::size_t at = 0; (at = history.out.find("{\"commit\":\"", at)) != std::string::npos; ++at) ++commits;
    EXPECT_EQ(commits, kept.size());
    for (const auto& id : kept) {
      const std::string single = run(tree, {"--rev", id, "--format", "json", "--lines"}).out;
      // From the language counts to the end of the tree, as --rev writes them
      // but for the members only a single report has.
      const std::string members = single.substr(single.find("\"language_counts\""));
      const std::string counts = members.substr(0, members.find(",\"max_depth\""));
      const std::string rest = members.substr(members.find(",\"total_files\""));
      const auto at = history.out.find("{\"commit\":\"" + id + "\"");
      ASSERT_NE(at, std::string::npos) << id;
      const std::string mine = history.out.substr(at);
      EXPECT_TRUE(mine.find(counts) < mine.find("\"tree\"")) << id;
      EXPECT_EQ(mine.find(rest.substr(0, rest.size() - 1)), mine.find(",\"total_files\"")) << id;
    }
  }
}

TEST(HistorySampled, Errors) {
  GitTree tree;
  build(tree);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--step", "week"}, "error: --step needs --history\nuse --help for usage.\n"},
      {{"--history", "all", "--step", "0"}, "error: invalid --step value: 0\nuse --help for usage.\n"},
      {{"--history", "all", "--step", "quarter"}, "error: invalid --step value: quarter\nuse --help for usage.\n"},
  };
  for (const auto& c : cases) {
    auto got = run(tree, c.args);
    EXPECT_EQ(got.status, 2);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
  }
}

// A blob of the newest commit is gone: the reports end after the commits
// before it, and say why.
TEST(HistoryStreamed, AFailureEndsTheReportWhereItIs) {
  GitTree tree;
  tree.git("init -q");
  tree.file("sub/a.c", "a\n").file("top.c", "t\n");
  commit_at(tree, "2024-01-01T00:00:00Z", "one");
  tree.file("sub/b.c", "b\n");
  commit_at(tree, "2024-01-02T00:00:00Z", "two");
  const std::string blob = tree.git("rev-parse HEAD:sub/b.c").substr(0, 40);
  std::filesystem::remove(tree.path(".git/objects/" + blob.substr(0, 2) + "/" + blob.substr(2)));
  const std::string head = tree.git("rev-parse HEAD").substr(0, 40);
  const std::string err = "error: no such object " + blob + " at sub/b.c in " + head + "\n";
  auto sub = [&](std::vector<std::string> args) {
    args.insert(args.begin(), tree.path("sub"));
    args.push_back("--lines");
    return e2e::run_dirtally(args, e2e::RunOptions{.env = tree.env()});
  };
  auto text = sub({"--history", "all"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.err, err);
  EXPECT_TRUE(text.out.starts_with("all file statistics, history of 2 commits:\n")) << text.out;
  EXPECT_EQ(text_commits(text.out).size(), 1u) << text.out;
  EXPECT_TRUE(text.out.ends_with(" 1 1 c=1\n")) << text.out;

  auto json = sub({"--history", "all", "--format", "json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, err);
  EXPECT_TRUE(json.out.starts_with("{\"root\":\"sub\"")) << json.out;
  EXPECT_TRUE(json.out.ends_with("\"children\":[]}}")) << json.out;

  // Output that cannot be written stops the run at its first piece, with
  // that one message.
  for (const auto& format : {"text", "json"}) {
    auto full = e2e::run_dirtally({tree.root(), "--history", "all", "--format", format},
                                  e2e::RunOptions{.stdout_path = "/dev/full", .env = tree.env()});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "error: failed to write output: No space left on device (os error 28)\n");
  }

  // The page is written whole or not at all; so is a failure at the first commit.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--history", "all", "--format", "html"}, {"--history", "1"}, {"--history", "1", "--format", "json"}}) {
    auto got = sub(args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, err);
  }
}

}  // namespace
