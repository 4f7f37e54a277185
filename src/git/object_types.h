#pragma once
// The four kinds of git object, numbered as in a pack entry's header.
#include <cstdint>
#include <string_view>

namespace dirtally {

enum class GitObjectType : std::uint8_t { commit = 1, tree = 2, blob = 3, tag = 4 };

// "commit", "tree", "blob" or "tag", as git cat-file prints them.
constexpr std::string_view git_object_type_name(GitObjectType type) {
  switch (type) {
    case GitObjectType::commit:
      return "commit";
    case GitObjectType::tree:
      return "tree";
    case GitObjectType::blob:
      return "blob";
    case GitObjectType::tag:
      return "tag";
  }
  return "unknown";
}

}  // namespace dirtally
