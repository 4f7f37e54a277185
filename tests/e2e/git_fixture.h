#pragma once
// Repositories made at test time with Debian's git.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace e2e {

// git and dirtally both run without the user's configuration: HOME and
// XDG_CONFIG_HOME point into the fixture.
class GitTree : public Tree {
 public:
  GitTree() {
    home_ = base() + "/home";
    std::filesystem::create_directories(home_ + "/.config");
  }
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"HOME", home_},
            {"XDG_CONFIG_HOME", home_ + "/.config"},
            {"GIT_CONFIG_NOSYSTEM", "1"},
            {"GIT_DIR", ""},
            {"GIT_WORK_TREE", ""},
            {"GIT_INDEX_FILE", ""}};
  }
  // Runs git in the directory rel of the tree; its standard output.
  std::string git(const std::string& args, const std::string& rel = "") const { return git_with("", args, rel); }
  // The same with variables set for git, such as "GIT_COMMITTER_DATE=...".
  std::string git_with(const std::string& variables, const std::string& args, const std::string& rel = "") const {
    std::string command = "cd '" + path(rel) + "' && " + variables + " HOME='" + home_ + "' XDG_CONFIG_HOME='" + home_ +
                          "/.config' GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@t " +
                          "-c init.defaultBranch=main -c protocol.file.allow=always " + args + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
      pclose(pipe);
    }
    return out;
  }
  Outcome dirtally(std::vector<std::string> args) const {
    args.insert(args.begin(), root());
    return run_dirtally(args, RunOptions{.env = env()});
  }
  const std::string& home() const { return home_; }
  // dirtally on the root, with the scan time masked and the root's path
  // written as /ROOT.
  Outcome report(std::vector<std::string> args) const {
    Outcome got = dirtally(std::move(args));
    got.out = replace_all(mask_scan_time(got.out), real_path(root()), "/ROOT");
    return got;
  }

 private:
  std::string home_;
};

}  // namespace e2e
