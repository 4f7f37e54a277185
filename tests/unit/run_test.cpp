// The whole pipeline through run(): what a caller that shows progress sees.
#include "run.h"

#include <gtest/gtest.h>

#include "git_scratch.h"

namespace dirtally {
namespace {

using git_test::ScratchDir;

std::expected<std::string, std::string> run_args(std::vector<std::string> args, ScanProgress& progress) {
  auto cli = Cli::parse(args);
  EXPECT_TRUE(cli) << cli.error();
  // What is streamed (a history's text) comes back with the rest.
  std::string streamed;
  auto report = run(
      std::move(*cli),
      [&](std::string_view text) {
        streamed += text;
        return true;
      },
      &progress);
  if (!report) return report;
  return streamed + *report;
}

// Commits count their entries, files and reads as the disk walk does.
TEST(RunProgress, CommitsCountAsTheDiskDoes) {
  ScratchDir dir;
  const auto repo = dir / "repo";
  git_test::init_repo(repo);
  git_test::write_file(repo / "a.c", "a\n");
  git_test::write_file(repo / "src/b.c", "b\n");
  git_test::write_file(repo / "src/c.c", "c\n");
  git_test::write_file(repo / "src/notes.txt", "n\n");
  git_test::commit_all(repo, "one");
  for (const bool commit : {false, true}) {
    ScanProgress progress;
    std::vector<std::string> args{repo.string(), "--lang", "c", "--lines"};
    if (commit) args.insert(args.end(), {"--rev", "HEAD"});
    ASSERT_TRUE(run_args(args, progress));
    EXPECT_EQ(progress.files.load(), 3u) << commit;
    EXPECT_EQ(progress.files_read.load(), 3u) << commit;
    EXPECT_EQ(progress.directories.load(), 2u) << commit;
    // The disk also lists .git; a commit's trees hold five entries.
    EXPECT_GE(progress.entries.load(), 5u) << commit;
  }
}

}  // namespace
}  // namespace dirtally
