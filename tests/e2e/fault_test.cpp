// Hostile conditions: a tree that changes under the walk, link loops, names
// made of any byte, and a standard output that is not there.
#include <gtest/gtest.h>
#include <simdjson.h>

#include <algorithm>
#include <climits>
#include <random>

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

}  // namespace
