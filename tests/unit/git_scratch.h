#pragma once
// Scratch folders and git itself, for the tests of src/git. The test
// program's environment is isolated once, before any test (see
// git_environment.cpp): HOME is a scratch folder, GIT_CONFIG_NOSYSTEM is set
// and no other GIT_* or XDG_CONFIG_HOME variable is left; git runs with it,
// and so does libgit2.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "git_process.h"

namespace dirtally::git_test {

namespace fs = std::filesystem;

// The scratch HOME, set before the tests start.
fs::path scratch_home();

// A temporary folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    char dir[] = "/tmp/dirtally-git-XXXXXX";
    if (::mkdtemp(dir) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(dir);
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using test::GitResult;
using test::run_git;

// Runs git and returns its output; throws unless it succeeds.
inline std::string git(const fs::path& dir, const std::vector<std::string>& args, std::string_view input = {}) {
  GitResult result = run_git(dir, args, input);
  if (result.status != 0) {
    std::string line = "git";
    for (const auto& arg : args) line += " " + arg;
    throw std::runtime_error(line + " exited with " + std::to_string(result.status));
  }
  return result.out;
}

// git's output without its final newline.
inline std::string git_line(const fs::path& dir, const std::vector<std::string>& args) {
  std::string out = git(dir, args);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A new repository at path with an author set.
inline void init_repo(const fs::path& path, const std::vector<std::string>& options = {}) {
  fs::create_directories(path);
  std::vector<std::string> args = {"init", "-q", "-b", "main"};
  args.insert(args.end(), options.begin(), options.end());
  git(path, args);
  git(path, {"config", "user.name", "dirtally tests"});
  git(path, {"config", "user.email", "tests@dirtally.invalid"});
}

// Commits everything in the work tree.
inline void commit_all(const fs::path& repo, const std::string& message) {
  git(repo, {"add", "-A"});
  git(repo, {"commit", "-q", "--allow-empty", "-m", message});
}

}  // namespace dirtally::git_test
