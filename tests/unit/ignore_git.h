#pragma once
// A scratch git repository for the tests that take git itself as the
// reference for the ignore rules. git runs isolated from the user's and the
// system's configuration: GIT_CONFIG_NOSYSTEM, HOME in the scratch folder,
// no XDG_CONFIG_HOME and no other GIT_* variable.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "git_process.h"

namespace dirtally::ignore_test {

class GitRepo {
 public:
  GitRepo() {
    char dir[] = "/tmp/dirtally-ignore-XXXXXX";
    if (!::mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
    scratch_ = dir;
    root_ = scratch_ / "repo";
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(scratch_ / "home");
    env_ = isolated_env(scratch_ / "home");
    for (auto& entry : env_) envp_.push_back(entry.data());
    envp_.push_back(nullptr);
    git({"init", "-q"});
    git({"config", "user.name", "dirtally tests"});
    git({"config", "user.email", "tests@dirtally.invalid"});
  }
  ~GitRepo() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
  GitRepo(const GitRepo&) = delete;
  GitRepo& operator=(const GitRepo&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // A folder beside the work tree, for files outside it.
  std::filesystem::path outside() const { return scratch_; }

  // Runs git in the work tree with input on its standard input; its
  // standard error is dropped. Throws unless it exits with one of the
  // accepted statuses.
  test::GitResult run(const std::vector<std::string>& args, std::vector<int> accepted = {0},
                      std::string_view input = {}) const {
    test::GitResult result = test::run_git(root_, args, input, envp_.data());
    for (int ok : accepted) {
      if (result.status == ok) return result;
    }
    std::string line = "git -C " + root_.string() + " ";
    for (const auto& a : args) line += a + " ";
    throw std::runtime_error(line + "exited with " + std::to_string(result.status));
  }
  std::string git(const std::vector<std::string>& args) const { return run(args).out; }

  void write(const std::filesystem::path& rel, std::string_view content) const {
    const auto path = root_ / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  void make_dir(const std::filesystem::path& rel) const { std::filesystem::create_directories(root_ / rel); }
  // Everything but .git goes, and the index with it.
  void clear_work_tree() const {
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
      if (entry.path().filename() != ".git") std::filesystem::remove_all(entry.path());
    }
    std::filesystem::remove(root_ / ".git" / "index");
  }

 private:
  static std::vector<std::string> isolated_env(const std::filesystem::path& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("GIT_") || entry.starts_with("HOME=") || entry.starts_with("XDG_CONFIG_HOME=")) continue;
      env.emplace_back(entry);
    }
    env.push_back("GIT_CONFIG_NOSYSTEM=1");
    env.push_back("HOME=" + home.string());
    return env;
  }

  std::filesystem::path scratch_;
  std::filesystem::path root_;
  std::vector<std::string> env_;
  std::vector<char*> envp_;  // env_ as the environment git is given
};

// The NUL-separated fields of git's -z output.
inline std::vector<std::string> split_nul(std::string_view text) {
  std::vector<std::string> fields;
  while (!text.empty()) {
    const std::size_t nul = text.find('\0');
    fields.emplace_back(text.substr(0, nul));
    text.remove_prefix(nul == std::string_view::npos ? text.size() : nul + 1);
  }
  return fields;
}

}  // namespace dirtally::ignore_test
