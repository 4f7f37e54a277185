// Hostile conditions: a tree that changes under the walk, link loops, names
// made of any byte, a standard output that is not there, and damaged or
// unreadable repositories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <simdjson.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <random>

#include "git_fixture.h"
#include "harness.h"

namespace {

using e2e::Outcome;
using e2e::run_dirtally;

// The JSON report parsed; fails the test when it is not a whole document.
simdjson::dom::element parse_json(simdjson::dom::parser& parser, const std::string& text) {
  simdjson::dom::element doc;
  EXPECT_EQ(parser.parse(text).get(doc), simdjson::SUCCESS) << text.substr(0, 2000);
  return doc;
}

// What the reports show for a name: each byte that is not ASCII stands alone
// in these names, so each becomes one U+FFFD.
std::string shown(const std::string& name) {
  std::string out;
  for (char c : name) out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
  return out;
}

// ------------------------------------------------------- vanishing directories

// 48 top directories of 24 subdirectories with two Rust files each.
void build_wide_tree(e2e::Tree& tree) {
  for (int top = 0; top < 48; ++top) {
    for (int sub = 0; sub < 24; ++sub) {
      const std::string dir = "t" + std::to_string(top) + "/s" + std::to_string(sub);
      tree.file(dir + "/a.rs").file(dir + "/b.rs");
    }
  }
}

// Either the walk saw a consistent tree and reported it whole, or it met a
// directory that was gone and reported only that.
void expect_whole_report_or_enoent(const Outcome& got, const std::string& root, bool json) {
  ASSERT_TRUE(got.status == 0 || got.status == 1) << "status " << got.status << "\n" << got.err;
  if (got.status == 1) {
    EXPECT_EQ(got.out, "");
    // One line naming a directory below the root.
    const std::string head = "error: failed to read " + root + "/";
    const std::string tail = ": No such file or directory (os error 2)\n";
    EXPECT_TRUE(got.err.starts_with(head) && got.err.ends_with(tail) && got.err.size() > head.size() + tail.size() &&
                std::ranges::count(got.err, '\n') == 1)
        << got.err;
    return;
  }
  EXPECT_EQ(got.err, "");
  if (json) {
    simdjson::dom::parser parser;
    simdjson::dom::element doc = parse_json(parser, got.out);
    // Tree counts: the root's count is the total.
    EXPECT_EQ(doc["tree"]["files"].get_uint64().value(), doc["total_files"].get_uint64().value());
  } else {
    EXPECT_TRUE(got.out.starts_with("rust file statistics (Tree View):\n")) << got.out.substr(0, 200);
    EXPECT_TRUE(got.out.ends_with(" files/s\n")) << got.out.substr(got.out.size() > 200 ? got.out.size() - 200 : 0);
  }
}

// Removes the directories in a child process, which runs alongside the walk;
// a thread would leave this process multi-threaded for the fork that starts
// the binary.
pid_t start_removing(std::vector<std::string> paths) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    for (const auto& path : paths) {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    _exit(0);
  }
  return pid;
}

TEST(Fault, DirectoriesRemovedDuringTheWalk) {
  std::mt19937 random(20240601);
  for (int round = 0; round < 6; ++round) {
    e2e::Tree tree;
    build_wide_tree(tree);
    const std::string root = e2e::real_path(tree.root());
    std::vector<int> order(48);
    for (int i = 0; i < 48; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    // Every other top directory goes, deepest entries first; the rest stays.
    std::vector<std::string> doomed;
    for (int i = 0; i < 48; i += 2) doomed.push_back(tree.path("t" + std::to_string(order[i])));
    const bool json = round % 2 == 0;
    std::vector<std::string> args{tree.root(), "--lang", "rust"};
    if (json) args.insert(args.end(), {"--format", "json"});

    const pid_t remover = start_removing(doomed);
    Outcome got = run_dirtally(args);
    int wstatus = 0;
    waitpid(remover, &wstatus, 0);
    ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    expect_whole_report_or_enoent(got, root, json);
  }
}

// ----------------------------------------------------------------- link loops

struct LoopCase {
  const char* label;
  // Links as (target, link path), made after the files; "{root}" stands for
  // the root's absolute path.
  std::vector<std::pair<std::string, std::string>> links;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.label; }

class LinkLoopTest : public testing::TestWithParam<LoopCase> {};

// Every real directory is listed exactly once, however many links lead to
// it, so the files are counted once and the walk ends.
TEST_P(LinkLoopTest, WalkEndsAndCountsEachFileOnce) {
  e2e::Tree tree;
  tree.files({"top.rs", "x/x.rs", "y/y.rs", "y/deep/d.rs"});
  for (auto [target, link] : GetParam().links) {
    if (target.starts_with("{root}")) target.replace(0, 6, tree.root());
    tree.symlink(target, link);
  }
  for (bool json : {true, false}) {
    std::vector<std::string> args{tree.root(), "--lang", "rust", "--follow-symlinks", "--show-empty"};
    if (json) args.insert(args.end(), {"--format", "json"});
    Outcome got = run_dirtally(args);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    if (json) {
      simdjson::dom::parser parser;
      simdjson::dom::element doc = parse_json(parser, got.out);
      EXPECT_EQ(doc["total_files"].get_uint64().value(), 4u);
      EXPECT_EQ(doc["tree"]["files"].get_uint64().value(), 4u);
    } else {
      EXPECT_NE(got.out.find("\nTotal matching files: 4\n"), std::string::npos) << got.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fault, LinkLoopTest,
    testing::Values(LoopCase{"directories linking to each other", {{"../y", "x/to_y"}, {"../x", "y/to_x"}}},
                    LoopCase{"links naming each other", {{"b", "a"}, {"a", "b"}}},
                    LoopCase{"link naming itself", {{"self", "self"}}},
                    LoopCase{"directory linking to itself", {{".", "x/here"}, {"../deep", "y/deep/again"}}},
                    LoopCase{"link to the root and above", {{"..", "y/up"}, {"../../..", "y/deep/far"}}},
                    LoopCase{"absolute link to the root", {{"{root}", "x/abs"}, {"{root}/y", "y/deep/abs"}}}));

// ---------------------------------------------------------- any byte in names

// Directory names of one byte, and of that byte inside a longer name, for
// every byte but NUL and '/'; each holds a file whose name carries it too.
std::vector<std::string> any_byte_names() {
  std::vector<std::string> names;
  for (int b = 1; b < 256; ++b) {
    if (b == '/') continue;
    const std::string byte(1, static_cast<char>(b));
    if (b != '.') names.push_back(byte);  // "." is the directory itself
    names.push_back("n" + byte + "m");
  }
  return names;
}

TEST(Fault, EveryByteInNames) {
  e2e::Tree tree;
  const auto names = any_byte_names();
  for (const auto& name : names) {
    tree.dir(name);
    const std::string inner = name + "/f" + name.substr(name.size() == 1 ? 0 : 1, 1) + ".rs";
    tree.file(inner);
    tree.file("r" + name + ".rs");
  }
  const std::uint64_t files = 2 * names.size();
  const std::string root = e2e::real_path(tree.root());

  // Children come in byte order of their raw names.
  std::vector<std::string> sorted = names;
  std::ranges::sort(sorted);

  for (bool pretty : {false, true}) {
    std::vector<std::string> args{tree.root(), "--lang", "rust", "--format", "json"};
    if (pretty) args.push_back("--json-pretty");
    Outcome got = run_dirtally(args);
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    simdjson::dom::parser parser;
    simdjson::dom::element doc = parse_json(parser, got.out);
    EXPECT_EQ(doc["total_files"].get_uint64().value(), files);
    std::vector<std::string> seen_names, seen_paths;
    for (simdjson::dom::element child : doc["tree"]["children"].get_array()) {
      seen_names.emplace_back(child["name"].get_string().value());
      seen_paths.emplace_back(child["path"].get_string().value());
      EXPECT_EQ(child["files"].get_uint64().value(), 1u);
    }
    ASSERT_EQ(seen_names.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
      EXPECT_EQ(seen_names[i], shown(sorted[i])) << i;
      EXPECT_EQ(seen_paths[i], root + "/" + shown(sorted[i])) << i;
    }
  }

  Outcome got = run_dirtally({tree.root(), "--lang", "rust"});
  ASSERT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "");
  EXPECT_NE(got.out.find("\nTotal matching files: " + std::to_string(files) + "\n"), std::string::npos);
  for (const auto& name : sorted) {
    EXPECT_NE(got.out.find("── " + shown(name) + "/ (1)\n"), std::string::npos) << name;
  }
}

// ------------------------------------------------------ closed standard output

TEST(Fault, ClosedStandardOutputIsAnError) {
  e2e::Tree tree;
  tree.files({"a.rs", "sub/b.rs", ".gitignore"});
  const std::vector<std::vector<std::string>> cases{
      {"--help"},
      {"--version"},
      {tree.root(), "--lang", "rust"},
      {tree.root(), "--lang", "rust", "--format", "json"},
  };
  for (const auto& args : cases) {
    Outcome got = run_dirtally(args, {.close_stdout = true});
    EXPECT_EQ(got.err, "error: failed to write output: Bad file descriptor (os error 9)\n") << args[0];
    EXPECT_EQ(got.status, 1) << args[0];
  }
  // Errors still go to standard error with their own status.
  Outcome got = run_dirtally({"--bogus"}, {.close_stdout = true});
  EXPECT_EQ(got.err, "error: unknown option: --bogus\nuse --help for usage.\n");
  EXPECT_EQ(got.status, 2);
}

// ------------------------------------------------------- damaged repositories

using e2e::GitTree;

// A run that once spun forever on a damaged object: killed after a while.
Outcome run_git(const GitTree& tree, std::vector<std::string> args) {
  args.insert(args.begin(), tree.root());
  return run_dirtally(args, e2e::RunOptions{.env = tree.env(), .kill_after_s = 30});
}

// One commit: s/a.c, long enough that a cut of its object can fall anywhere,
// and b.c at the top.
void build_one_commit(GitTree& tree, bool packed) {
  std::string numbers;
  for (int i = 1; i <= 3000; ++i) numbers += std::to_string(i) + "\n";
  tree.file("s/a.c", numbers).file("b.c", "int x;\n");
  tree.git("init -q");
  tree.git("add -A");
  tree.git("commit -qm one");
  if (packed) tree.git("gc -q");
}

std::string object_id(const GitTree& tree, const std::string& rev) {
  return tree.git("rev-parse " + rev).substr(0, 40);
}

std::string loose_path(const GitTree& tree, const std::string& id) {
  return tree.path(".git/objects/" + id.substr(0, 2) + "/" + id.substr(2));
}

std::string the_pack(const GitTree& tree) {
  for (const auto& entry : std::filesystem::directory_iterator(tree.path(".git/objects/pack")))
    if (entry.path().extension() == ".pack") return e2e::real_path(entry.path().string());
  return {};
}

enum class Cut { emptied, garbled, to_two, to_half, to_size_less_9 };

// Damages the file: cut short, emptied, or its first two bytes overwritten
// at offset.
void damage(const std::string& path, Cut cut, off_t offset = 0) {
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  const auto size = static_cast<off_t>(std::filesystem::file_size(path));
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  switch (cut) {
    case Cut::emptied:
      ASSERT_EQ(::ftruncate(fd, 0), 0);
      break;
    case Cut::garbled:
      ASSERT_EQ(::pwrite(fd, "XX", 2, offset), 2);
      break;
    case Cut::to_two:
      ASSERT_EQ(::ftruncate(fd, 2), 0);
      break;
    case Cut::to_half:
      ASSERT_EQ(::ftruncate(fd, size / 2), 0);
      break;
    case Cut::to_size_less_9:
      ASSERT_EQ(::ftruncate(fd, size - 9), 0);
      break;
  }
  ::close(fd);
}

// Each kind of object, each kind of cut: the run fails at once, naming the
// object and where the walk met it.
TEST(DamagedRepository, LooseObjectFailsNamingTheObjectAndItsPath) {
  const std::pair<const char*, const char*> objects[] = {
      {"HEAD", "HEAD"}, {"HEAD^{tree}", "/ in HEAD"}, {"HEAD:s", "s in HEAD"}, {"HEAD:s/a.c", "s/a.c in HEAD"}};
  const std::pair<Cut, const char*> cuts[] = {{Cut::emptied, "empty file"},
                                              {Cut::garbled, "incorrect header check"},
                                              {Cut::to_two, "truncated"},
                                              {Cut::to_half, "truncated"},
                                              {Cut::to_size_less_9, "truncated"}};
  for (const auto& [rev, where] : objects) {
    for (const auto& [cut, detail] : cuts) {
      GitTree tree;
      build_one_commit(tree, false);
      const std::string id = object_id(tree, rev);
      damage(loose_path(tree, id), cut);
      const auto got = run_git(tree, {"--rev", "HEAD", "--lines"});
      EXPECT_EQ(got.status, 1) << rev << " " << detail;
      EXPECT_EQ(got.out, "");
      EXPECT_EQ(got.err, "error: corrupt object " + id + " at " + where + ": " + detail + "\n");
    }
  }
}

TEST(DamagedRepository, DamagedParentOrShortIdNamesTheRevision) {
  GitTree tree;
  build_one_commit(tree, false);
  tree.file("c.c");
  tree.git("add -A");
  tree.git("commit -qm two");
  const std::string first = object_id(tree, "HEAD~1");
  damage(loose_path(tree, first), Cut::to_half);
  auto history = run_git(tree, {"--history", "all"});
  EXPECT_EQ(history.status, 1);
  EXPECT_EQ(history.err, "error: corrupt object " + first + " at HEAD~1: truncated\n");
  auto short_id = run_git(tree, {"--rev", first.substr(0, 10)});
  EXPECT_EQ(short_id.status, 1);
  EXPECT_EQ(short_id.err, "error: corrupt object " + first + " at " + first.substr(0, 10) + ": truncated\n");
}

TEST(DamagedRepository, PackThatIsMissingCutShortOrGarbled) {
  for (const Cut cut : {Cut::emptied, Cut::to_two, Cut::to_half, Cut::to_size_less_9}) {
    GitTree tree;
    build_one_commit(tree, true);
    const std::string pack = the_pack(tree);
    damage(pack, cut);
    const auto got = run_git(tree, {"--rev", "HEAD"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "error: no such object " + object_id(tree, "HEAD") + " at HEAD: truncated or damaged pack " +
                           pack + "\n");
  }
  {
    GitTree tree;
    build_one_commit(tree, true);
    const std::string pack = the_pack(tree);
    std::filesystem::remove(pack);
    const auto got = run_git(tree, {"--rev", "HEAD"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "error: no such object " + object_id(tree, "HEAD") + " at HEAD: missing pack " + pack + "\n");
  }
  {
    GitTree tree;
    build_one_commit(tree, true);
    const std::string pack = the_pack(tree);
    const std::string index = pack.substr(0, pack.size() - 5) + ".idx";
    const std::string head = object_id(tree, "HEAD");
    std::filesystem::remove(index);
    const auto got = run_git(tree, {"--rev", "HEAD"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, "error: no such object " + head + " at HEAD: missing pack index " + index + "\n");
  }
  {
    // The blob's compressed bytes overwritten: its entry in git verify-pack
    // is "{id} blob {size} {size in pack} {offset}".
    GitTree tree;
    build_one_commit(tree, true);
    const std::string pack = the_pack(tree);
    const std::string blob = object_id(tree, "HEAD:s/a.c");
    std::istringstream listing(tree.git("verify-pack -v '" + pack.substr(0, pack.size() - 5) + ".idx'"));
    off_t offset = -1;
    for (std::string id, type, size, packed, at; listing >> id >> type;) {
      if (id == blob) {
        listing >> size >> packed >> at;
        offset = std::stoll(at);
      }
      std::getline(listing, at);
    }
    ASSERT_GT(offset, 0);
    damage(pack, Cut::garbled, offset + 40);
    const auto got = run_git(tree, {"--rev", "HEAD", "--lines"});
    EXPECT_EQ(got.status, 1);
    EXPECT_TRUE(got.err.starts_with("error: corrupt object " + blob + " at s/a.c in HEAD: ")) << got.err;
  }
}

TEST(DamagedRepository, MissingAlternateObjectDirectory) {
  GitTree origin;
  build_one_commit(origin, true);
  GitTree tree;
  tree.git("clone -q --shared '" + origin.root() + "' .");
  const std::string head = object_id(origin, "HEAD");
  std::filesystem::rename(origin.path(".git/objects"), origin.path(".git/gone"));
  const auto got = run_git(tree, {"--rev", "HEAD"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "error: no such object " + head + " at HEAD: missing alternate object directory " + origin.root() +
                         "/.git/objects\n");
}

TEST(DamagedRepository, RevisionThatNamesNoCommit) {
  GitTree tree;
  build_one_commit(tree, false);
  const std::string top = object_id(tree, "HEAD^{tree}");
  tree.git("tag -a -m tree-tag on-tree " + top);
  const std::pair<std::string, std::string> cases[] = {
      {top, "not a commit: " + top + " is a tree"},
      {"HEAD:s/a.c", "not a commit: HEAD:s/a.c is a blob"},
      {"on-tree", "not a commit: on-tree is a tree"},
      {"nothing", "unknown revision: nothing"},
  };
  for (const auto& [rev, message] : cases) {
    const auto got = run_git(tree, {"--rev", rev});
    EXPECT_EQ(got.status, 1) << rev;
    EXPECT_EQ(got.err, "error: " + message + "\n");
  }
}

// A blob is inflated no further than detection needs: a loose blob cut
// beyond its first 128 KiB is still named, and fails only when its lines
// are counted.
TEST(DamagedRepository, DetectionReadsALooseBlobNoFurtherThanItsHead) {
  GitTree tree;
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 400 * 1024) text += "int v" + std::to_string(random()) + ";\n";
  tree.file("big.c", text);
  tree.git("init -q");
  tree.git("add -A");
  tree.git("commit -qm big");
  const std::string blob = object_id(tree, "HEAD:big.c");
  damage(loose_path(tree, blob), Cut::to_size_less_9);
  const auto detected = run_git(tree, {"--rev", "HEAD", "--detect", "linguist", "--format", "files"});
  EXPECT_EQ(detected.status, 0) << detected.err;
  EXPECT_EQ(detected.out, "c\textension\tbig.c\n");
  const auto lines = run_git(tree, {"--rev", "HEAD", "--detect", "linguist", "--lines"});
  EXPECT_EQ(lines.status, 1);
  EXPECT_EQ(lines.err, "error: corrupt object " + blob + " at big.c in HEAD: truncated\n");
}

// ------------------------------------------------ unreadable repository parts

TEST(GitPermissions, BareRepositoryUnderGitFails) {
  GitTree tree;
  tree.git("init -q --bare");
  const auto got = run_git(tree, {"--git"});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "error: " + e2e::real_path(tree.root()) + " is a bare repository; use --rev to count a commit\n");
}

// Listed but not searchable: its entries are dropped, as without --git.
TEST(GitPermissions, DirectoryWithoutSearchPermissionIsSkippedUnderGit) {
  GitTree tree;
  tree.file("a.c").file("rnox/c.c").file("rnox/.gitignore", "*.o\n");
  tree.git("init -q");
  tree.git("add -A");
  tree.chmod_path("rnox", 0644);
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--git"}}) {
    std::vector<std::string> args{tree.root(), "--format", "files"};
    args.insert(args.end(), options.begin(), options.end());
    const auto got = run_dirtally(args, e2e::RunOptions{.as_nobody = true, .env = tree.env()});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, "c\ta.c\n");
  }
}

// Run as another user whose HOME is still root's private one: git skips the
// config files it cannot examine, and so does dirtally.
TEST(GitPermissions, UserConfigThatCannotBeReadIsSkipped) {
  GitTree tree;
  tree.file("a.c").file("sub/b.c");
  tree.git("init -q");
  tree.git("add -A");
  tree.git("commit -qm one");
  const std::string home = tree.base() + "/private";
  tree.file("../private/.gitconfig", "[core]\n\tignoreCase = true\n");
  tree.file("../private/.config/git/config", "[core]\n\tignoreCase = true\n");
  std::filesystem::permissions(home, std::filesystem::perms::owner_all);
  for (const char* xdg : {"", "/.config"}) {
    auto env = tree.env();
    std::erase_if(env, [](const auto& pair) { return pair.first == "HOME" || pair.first == "XDG_CONFIG_HOME"; });
    env.emplace_back("HOME", home);
    env.emplace_back("XDG_CONFIG_HOME", *xdg ? home + xdg : "");
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--git"}, std::vector<std::string>{"--rev", "HEAD"}}) {
      std::vector<std::string> args{tree.root(), "--format", "files"};
      args.insert(args.end(), mode.begin(), mode.end());
      const auto got = run_dirtally(args, e2e::RunOptions{.as_nobody = true, .env = env});
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(got.out, "c\ta.c\nc\tsub/b.c\n");
    }
  }
}

}  // namespace
