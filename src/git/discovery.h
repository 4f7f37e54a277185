#pragma once
// Finding the repository a directory belongs to, as git finds it, and the
// paths its ignore rules come from.
//
// Discovery walks up from the directory to the nearest one that holds a .git
// directory or a .git file ("gitdir: ..."; linked worktrees and submodules),
// or that is a git directory itself (a bare repository, or the inside of
// .git). Like git it stops at a filesystem boundary unless
// GIT_DISCOVERY_ACROSS_FILESYSTEM is true, and at GIT_CEILING_DIRECTORIES.
// GIT_DIR and GIT_WORK_TREE are not consulted: the directory given decides.
// The config read is git's: system (unless GIT_CONFIG_NOSYSTEM), global
// (~/.gitconfig and $XDG_CONFIG_HOME/git/config), the repository's, and
// their includes.
#include <expected>
#include <optional>
#include <string>

namespace dirtally {

struct GitLocation {
  // The top of the work tree, absolute and without symbolic links; empty for
  // a bare repository.
  std::string work_tree;
  // The git directory: for a linked worktree its own (…/.git/worktrees/NAME).
  std::string git_dir;
  // The directory shared by all worktrees, which holds objects, refs and info/.
  std::string common_dir;
  bool bare = false;
  // $GIT_DIR/index, which need not exist.
  std::string index_file;
  // info/exclude in the common directory, which need not exist.
  std::string info_exclude;
  // core.excludesFile with "~/" expanded (a relative one is taken from the
  // top of the work tree, as git does), else $XDG_CONFIG_HOME/git/ignore or
  // ~/.config/git/ignore; need not exist. Empty when there is none (no HOME).
  std::string excludes_file;
  // core.ignoreCase.
  bool ignore_case = false;
  // core.attributesFile, or its default; need not exist, empty without HOME.
  std::string attributes_file;
  // core.autocrlf is set: checked-out files may differ from their blobs.
  bool converts_line_ends = false;
};

// The repository that the absolute directory dir is in; none outside any.
// A .git file that names a missing git directory is an error, as in git.
std::expected<std::optional<GitLocation>, std::string> discover_git_repository(const std::string& dir);

// The repository whose .git is directly in dir (a nested repository or a
// submodule's checkout), without walking up; none when dir holds no .git, or
// one that leads to no repository (git then takes dir for a plain directory).
std::expected<std::optional<GitLocation>, std::string> open_git_repository_here(const std::string& dir);

// core.excludesFile (or its default) from the system and global config, for
// a tree outside any repository; empty when there is none.
std::expected<std::string, std::string> global_git_excludes_file();

}  // namespace dirtally
