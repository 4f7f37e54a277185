#pragma once
// Ignore files read from disk. Git 2.39 reads an ignore file of any size
// whole (it has no size limit for them), and so do these.
//
// Each returns the compiled rules, nothing when git would read no file
// there, or "failed to read {path}: {system error}" when the file is there
// but cannot be read. Git itself only warns about such a file and goes on
// without it, except for a global file it can open but not read (one that is
// a directory), which stops it; a caller that wants git's listing warns and
// goes on.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ignore/rules.h"

namespace dirtally {

using IgnoreFileResult = std::expected<std::optional<IgnoreRules>, std::string>;

// The .gitignore in an open directory. dir_path names the directory in
// messages; base is the directory relative to the top of the work tree.
// Nothing when there is no such file, and (as git does) when it is a
// symbolic link, a directory or anything but a regular file: git opens it
// without following links and, for a link, warns "unable to access" and goes
// on without it.
IgnoreFileResult load_gitignore_at(int dir_fd, std::string_view dir_path, std::string_view base,
                                   const IgnoreOptions& options);

// A global file by path, links followed: $GIT_DIR/info/exclude or
// core.excludesFile (whose rules are relative to the top of the work tree).
// Nothing when the path or a directory on it does not exist; empty rules for
// something that is neither a regular file nor a directory (core.excludesFile
// set to /dev/null); an error for a directory.
IgnoreFileResult load_ignore_file(const std::string& path, const IgnoreOptions& options);

}  // namespace dirtally
