#pragma once
// Scratch folders and git itself, for the tests of src/git. The test
// program's environment is isolated once, before any test (see
// git_environment.cpp): HOME is a scratch folder, GIT_CONFIG_NOSYSTEM is set
// and no other GIT_* or XDG_CONFIG_HOME variable is left; git runs with it,
// and so does libgit2.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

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

struct GitResult {
  int status = -1;
  std::string out;
};

// Runs git in dir with input on its standard input; standard error is dropped.
inline GitResult run_git(const fs::path& dir, const std::vector<std::string>& args, std::string_view input = {}) {
  std::vector<std::string> words = {"git", "-C", dir.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int out[2];
  int in[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(in[0]);
  // The inputs given are small enough for the pipe's buffer.
  if (spawned == 0 && !input.empty() && ::write(in[1], input.data(), input.size()) < 0) spawned = -1;
  ::close(in[1]);
  GitResult result;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  if (spawned != 0) throw std::runtime_error("cannot run git: is it installed?");
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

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
