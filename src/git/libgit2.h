#pragma once
// What the module's sources share about libgit2 itself. Not for other modules.
#include <git2.h>

#include <expected>
#include <string>

#include "git/object_id.h"

namespace dirtally {

// Initialises libgit2 on first use, once, from any thread: a run without a
// git option never gets here. The settings: repositories are read whoever
// owns them (dirtally only reads), GIT_CONFIG_NOSYSTEM is honoured as git
// honours it, user config files that cannot be read are skipped as git skips
// them, and objects read are not hashed again (git does not either).
std::expected<void, std::string> ensure_libgit2();

// The object database's backends, first asked first: the packs (libgit2's
// default priority, 2), loose objects read by git/loose.cpp, and libgit2's
// own loose reader last, which then meets only objects that are not there.
inline constexpr int LOOSE_PRIORITY = 1;
inline constexpr int LIBGIT2_LOOSE_PRIORITY = 0;

// Whether an environment variable holds one of git's true values: true, yes,
// on or a non-zero number.
bool git_env_true(const char* name);

// The message of the calling thread's last libgit2 failure.
std::string libgit2_error_text();

GitObjectId to_object_id(const git_oid& oid);
git_oid to_git_oid(const GitObjectId& id);

}  // namespace dirtally
