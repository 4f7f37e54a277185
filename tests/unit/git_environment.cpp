// Isolates the test program from the user's and the system's git config
// before any test runs, and so before libgit2 starts: libgit2 reads HOME once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "git_scratch.h"

namespace dirtally::git_test {

namespace {

ScratchDir* home = nullptr;

class IsolatedGit : public testing::Environment {
 public:
  void SetUp() override {
    home = new ScratchDir;
    std::vector<std::string> unset;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string_view text(*entry);
      if (text.starts_with("GIT_")) unset.emplace_back(text.substr(0, text.find('=')));
    }
    for (const auto& name : unset) ::unsetenv(name.c_str());
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("HOME", home->path().c_str(), 1);
  }
  void TearDown() override {
    delete home;
    home = nullptr;
  }
};

[[maybe_unused]] testing::Environment* const isolated = testing::AddGlobalTestEnvironment(new IsolatedGit);

}  // namespace

fs::path scratch_home() { return home->path(); }

}  // namespace dirtally::git_test
