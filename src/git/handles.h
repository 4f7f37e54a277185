/*
 * Gives each libgit2 type its own deleter overload, chosen by pointer type. Declarations suffice
 * here because the overloads are defined in libgit2.cpp, which calls libgit2's free functions.
 */
#pragma once
// Ownership of libgit2's handles, without libgit2's headers.
#include <memory>

struct git_commit;
struct git_odb;
struct git_odb_object;
struct git_repository;
struct git_tree;

namespace dirtally {

struct GitFree {
  void operator()(git_commit* handle) const;
  void operator()(git_odb* handle) const;
  void operator()(git_odb_object* handle) const;
  void operator()(git_repository* handle) const;
  void operator()(git_tree* handle) const;
};

template <class T>
using GitHandle = std::unique_ptr<T, GitFree>;

}  // namespace dirtally
