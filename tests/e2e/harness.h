#pragma once
// Runs the built binary and builds the fixture trees the end-to-end tests use.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace e2e {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

struct RunOptions {
  std::string cwd{};
  // Run as nobody (uid/gid 65534), so that permissions bind even under root.
  bool as_nobody = false;
  // Standard output goes to this file instead of a pipe.
  std::string stdout_path{};
  // Close the read end of the output pipe after this many bytes (-1: never).
  long close_after = -1;
  // Start the program with standard output closed.
  bool close_stdout = false;
  // Standard error is a pseudo-terminal (in raw mode, so bytes pass unchanged).
  bool stderr_tty = false;
  // Stop the program this many milliseconds after its start for a while, so
  // that a run is long whatever the machine's speed (0: never).
  int pause_after_ms = 0;
  int pause_for_ms = 0;
  // Variables set (or, with an empty value, unset) for the run.
  std::vector<std::pair<std::string, std::string>> env{};
  // Kill the program (SIGALRM, status 142) if it runs this many seconds,
  // for runs that once hung (0: never).
  unsigned kill_after_s = 0;
};

// The binary as an unprivileged user can run it: the build tree may lie under
// a directory that user cannot search (a clone under /root, or in a private
// mktemp folder), so such runs start a copy in a folder anyone may search.
inline std::string binary_for(bool as_nobody) {
  if (!as_nobody || getuid() != 0) return DIRTALLY_BIN;
  static const std::string copy = [] {
    char dir[] = "/tmp/dirtally-e2e-bin-XXXXXX";
    if (!mkdtemp(dir) || chmod(dir, 0755) != 0) throw std::runtime_error("mkdtemp");
    const std::string path = std::string(dir) + "/dirtally";
    std::filesystem::copy_file(DIRTALLY_BIN, path);
    if (chmod(path.c_str(), 0755) != 0) throw std::runtime_error("chmod");
    static const std::string folder = dir;
    std::atexit([] { std::filesystem::remove_all(folder); });
    return path;
  }();
  return copy;
}

inline Outcome run_dirtally(const std::vector<std::string>& args, const RunOptions& options = {}) {
  const std::string bin = binary_for(options.as_nobody);
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (options.stderr_tty) {
    close(err_pipe[0]);
    close(err_pipe[1]);
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&err_pipe[0], &err_pipe[1], nullptr, &raw, nullptr) != 0) throw std::runtime_error("openpty");
    fcntl(err_pipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(err_pipe[1], F_SETFD, FD_CLOEXEC);
  }
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (!options.stdout_path.empty()) {
      int fd = open(options.stdout_path.c_str(), O_WRONLY);
      if (fd < 0) _exit(127);
      dup2(fd, STDOUT_FILENO);
    } else {
      dup2(out_pipe[1], STDOUT_FILENO);
    }
    dup2(err_pipe[1], STDERR_FILENO);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    if (null != STDIN_FILENO) close(null);
    if (options.close_stdout) close(STDOUT_FILENO);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    for (const auto& [name, value] : options.env) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    if (options.as_nobody) {
      if (setgroups(0, nullptr) != 0 && getuid() == 0) _exit(126);
      if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
    }
    std::vector<char*> argv;
    // The timer survives exec, and SIGALRM's default ends the program.
    if (options.kill_after_s > 0) alarm(options.kill_after_s);
    argv.push_back(const_cast<char*>(bin.c_str()));
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (options.pause_after_ms > 0) {
    usleep(static_cast<useconds_t>(options.pause_after_ms) * 1000);
    kill(pid, SIGSTOP);
    usleep(static_cast<useconds_t>(options.pause_for_ms) * 1000);
    kill(pid, SIGCONT);
  }
  Outcome outcome;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  char buffer[65536];
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      std::string& sink = i == 0 ? outcome.out : outcome.err;
      sink.append(buffer, static_cast<size_t>(n));
      if (i == 0 && options.close_after >= 0 && static_cast<long>(outcome.out.size()) >= options.close_after) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return outcome;
}

// The path as the program resolves its root: absolute, links resolved.
inline std::string real_path(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? buffer : path;
}

inline std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
    text.replace(pos, from.size(), to);
  return text;
}

// The text report's last line holds a measured time; tests compare the rest.
inline std::string mask_scan_time(const std::string& report) {
  auto pos = report.rfind("Scan time: ");
  if (pos == std::string::npos) return report;
  return report.substr(0, pos) + "Scan time: <masked>\n";
}

// A directory tree under /tmp, removed again when the fixture goes.
class Tree {
 public:
  Tree() {
    char pattern[] = "/tmp/dirtally-e2e-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    base_ = pattern;
    chmod(base_.c_str(), 0755);
    root_ = base_ + "/proj";
    mkdir(root_.c_str(), 0755);
  }
  ~Tree() {
    // Restore permissions taken away by a test, then remove everything; rm
    // copes with trees deeper than a path can name.
    std::string command = "chmod -R u+rwX '" + base_ + "' 2>/dev/null; rm -rf '" + base_ + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", base_.c_str());
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // The scanned root, named "proj" so reports are the same on every run.
  const std::string& root() const { return root_; }
  const std::string& base() const { return base_; }
  std::string path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

  // Creates the directory and its parents.
  Tree& dir(const std::string& rel) {
    std::filesystem::create_directories(path(rel));
    return *this;
  }
  // Creates a file (and its parent directories).
  Tree& file(const std::string& rel, const std::string& content = "") {
    auto p = std::filesystem::path(path(rel));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return *this;
  }
  Tree& files(const std::vector<std::string>& rels) {
    for (const auto& r : rels) file(r);
    return *this;
  }
  Tree& symlink(const std::string& target, const std::string& rel) {
    auto p = std::filesystem::path(path(rel));
    std::filesystem::create_directories(p.parent_path());
    if (::symlink(target.c_str(), p.c_str()) != 0) throw std::runtime_error("symlink");
    return *this;
  }
  Tree& fifo(const std::string& rel) {
    if (mkfifo(path(rel).c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
    return *this;
  }
  // A chain of nested directories named "d", made relative to open
  // descriptors so it may go deeper than PATH_MAX; files named in
  // files_at_depth (depth to file name) are created on the way.
  Tree& chain(const std::string& rel, int depth, const std::vector<std::pair<int, std::string>>& files_at_depth) {
    dir(rel);
    int fd = open(path(rel).c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 1; level <= depth; ++level) {
      if (mkdirat(fd, "d", 0755) != 0) throw std::runtime_error("mkdirat");
      int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
      close(fd);
      fd = next;
      for (const auto& [at, name] : files_at_depth)
        if (at == level) close(openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644));
    }
    close(fd);
    return *this;
  }
  Tree& chmod_path(const std::string& rel, mode_t mode) {
    ::chmod(path(rel).c_str(), mode);
    return *this;
  }

 private:
  std::string base_;
  std::string root_;
};

}  // namespace e2e
