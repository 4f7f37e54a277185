// The cache-tree's layout: git's Documentation/gitformat-index.txt.
#include "git/index_trees.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

namespace dirtally {

const IndexTree* IndexTrees::find(std::string_view path) const {
  auto found = std::ranges::lower_bound(trees_, path, {}, [&](const Known& known) { return path_of(known); });
  return found != trees_.end() && path_of(*found) == path ? &found->tree : nullptr;
}

namespace {

constexpr std::size_t HASH_SIZE = 20;

// One node's text: its name, its entry count (-1 where unknown), its count
// of subtrees, and the tree id where the count is known.
struct Node {
  std::string_view name;
  long long entries = -1;
  long long subtrees = 0;
  const unsigned char* id = nullptr;
};

// The node at the start of text, which it consumes; none when malformed.
std::optional<Node> parse_node(std::string_view& text) {
  Node node;
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  node.name = text.substr(0, nul);
  const char* at = text.data() + nul + 1;
  const char* end = text.data() + text.size();
  auto [after_entries, e1] = std::from_chars(at, end, node.entries);
  if (e1 != std::errc{} || after_entries == end || *after_entries != ' ') return std::nullopt;
  auto [after_subtrees, e2] = std::from_chars(after_entries + 1, end, node.subtrees);
  if (e2 != std::errc{} || after_subtrees == end || *after_subtrees != '\n' || node.subtrees < 0) return std::nullopt;
  at = after_subtrees + 1;
  if (node.entries >= 0) {
    if (static_cast<std::size_t>(end - at) < HASH_SIZE) return std::nullopt;
    node.id = reinterpret_cast<const unsigned char*>(at);
    at += HASH_SIZE;
  }
  text.remove_prefix(static_cast<std::size_t>(at - text.data()));
  return node;
}

}  // namespace

// The nodes come in order: each one, then its subtrees.
IndexTrees IndexTrees::parse(std::string_view text) {
  struct Open {
    std::string path;
    long long left;
  };
  IndexTrees trees;
  std::vector<Open> stack;
  while (!text.empty()) {
    auto node = parse_node(text);
    if (!node) return {};
    while (!stack.empty() && stack.back().left == 0) stack.pop_back();
    std::string path;
    if (!stack.empty()) {
      --stack.back().left;
      path = stack.back().path;
      if (!path.empty()) path += '/';
      path += node->name;
    } else if (!trees.empty() || !node->name.empty()) {
      return {};
    }
    if (node->entries >= 0) {
      trees.trees_.push_back({static_cast<std::uint32_t>(trees.paths_.size()), static_cast<std::uint32_t>(path.size()),
                              IndexTree{{}, static_cast<std::uint32_t>(node->entries)}});
      std::memcpy(trees.trees_.back().tree.id.bytes.data(), node->id, HASH_SIZE);
      trees.paths_ += path;
    }
    stack.push_back({std::move(path), node->subtrees});
  }
  std::ranges::sort(trees.trees_, {}, [&](const Known& known) { return trees.path_of(known); });
  return trees;
}

}  // namespace dirtally
