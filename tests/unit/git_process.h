#pragma once
// git itself, run for the tests that take it as the reference: those of
// src/git (git_scratch.h) and of the ignore rules (ignore_git.h).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace dirtally::test {

struct GitResult {
  int status = -1;
  std::string out;
};

// Runs git in dir with input on its standard input and `env` as its
// environment (this process's by default); standard error is dropped.
inline GitResult run_git(const std::filesystem::path& dir, const std::vector<std::string>& args,
                         std::string_view input = {}, char* const* env = environ) {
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
  int spawned = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(in[0]);
  // All the input goes in before any output is read: the commands given
  // input here (update-index --index-info, hash-object --stdin) read it all
  // before they write.
  for (std::string_view rest = input; spawned == 0 && !rest.empty();) {
    const ssize_t n = ::write(in[1], rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) spawned = -1;
    if (n > 0) rest.remove_prefix(static_cast<std::size_t>(n));
  }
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

}  // namespace dirtally::test
