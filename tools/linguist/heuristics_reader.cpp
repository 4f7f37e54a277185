// Reading heuristics.yml and generic.yml with yaml-cpp. yaml-cpp reports by
// exceptions; so does the walk over the document below, with a located
// message, and both become the one failure value at the entry points.
#include "linguist/heuristics_reader.h"

#include <yaml-cpp/yaml.h>

#include <map>
#include <stdexcept>

namespace linguist {
namespace {

// Separate from YAML::Exception so that guarded can tell the two apart: this one's text already
// carries its line number, while the library's has to be put together from its mark.
struct Problem : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int line_of(const YAML::Node& node) { return node.Mark().line + 1; }

// Never returns, so callers may use the node after a failed check without an else branch. The
// exception ends in guarded, which turns it into the failure value.
[[noreturn]] void fail(const YAML::Node& node, const std::string& what) {
  throw Problem("line " + std::to_string(line_of(node)) + ": " + what);
}

// A null, a list or a mapping is refused here with its line; what names the offending key in the
// message.
std::string scalar(const YAML::Node& node, const char* what) {
  if (!node.IsScalar()) fail(node, std::string(what) + " must be a string");
  return node.as<std::string>();
}

// A string, or a list of strings.
std::vector<std::string> strings(const YAML::Node& node, const char* what) {
  if (node.IsScalar()) return {node.as<std::string>()};
  // An empty list is refused too, so a successful result holds at least one string.
  if (!node.IsSequence() || node.size() == 0) fail(node, std::string(what) + " must be a string or a list");
  std::vector<std::string> out;
  for (const auto& item : node) out.push_back(scalar(item, what));
  return out;
}

// Works like strings, but keeps a line per pattern: in a list each item gets its own line, not
// that of the key.
std::vector<RubyPattern> patterns(const YAML::Node& node, const char* what) {
  if (node.IsScalar()) return {{node.as<std::string>(), line_of(node)}};
  if (!node.IsSequence() || node.size() == 0) fail(node, std::string(what) + " must be a string or a list");
  std::vector<RubyPattern> out;
  for (const auto& item : node) out.push_back({scalar(item, what), line_of(item)});
  return out;
}

using NamedPatterns = std::map<std::string, std::vector<RubyPattern>>;

// The conditions of a rule (or of an "and" item), appended to out.
void conditions(const YAML::Node& rule, const NamedPatterns& named, std::vector<HeuristicCondition>& out) {
  // Subscripting a scalar node throws in yaml-cpp, so the kind is checked before a key is looked
  // up.
  if (!rule.IsMap()) fail(rule, "a rule must be a mapping");
  if (const auto all = rule["and"]) {
    if (!all.IsSequence()) fail(all, "\"and\" must be a list");
    // Nested items append to the same list, which flattens the tree: "and" with {pattern: a} and
    // {negative_pattern: b} yields two conditions, {a, false} and {b, true}. An item with none of
    // the four keys adds nothing and so restricts nothing.
    for (const auto& item : all) conditions(item, named, out);
  } else if (const auto pattern = rule["pattern"]) {
    out.push_back({patterns(pattern, "pattern"), false});
  } else if (const auto negative = rule["negative_pattern"]) {
    out.push_back({patterns(negative, "negative_pattern"), true});
  } else if (const auto name = rule["named_pattern"]) {
    const auto found = named.find(scalar(name, "named_pattern"));
    if (found == named.end()) fail(name, "unknown named pattern " + name.as<std::string>());
    // Copies the named patterns, so their lines point at the definition under named_patterns, not
    // at this use.
    out.push_back({found->second, false});
  }
}

HeuristicBlock block(const YAML::Node& node, const NamedPatterns& named) {
  // IsMap comes first because the lookups after it need a mapping; the node is const, so looking
  // up an absent key does not add it.
  if (!node.IsMap() || !node["extensions"] || !node["rules"]) fail(node, "a block needs extensions and rules");
  HeuristicBlock out;
  out.line = line_of(node);
  out.extensions = strings(node["extensions"], "extensions");
  for (const auto& ext : out.extensions)
    if (!ext.starts_with('.')) fail(node["extensions"], "extension " + ext + " does not begin with '.'");
  if (!node["rules"].IsSequence()) fail(node["rules"], "rules must be a list");
  for (const auto& item : node["rules"]) {
    HeuristicRule rule;
    rule.line = line_of(item);
    if (!item.IsMap() || !item["language"]) fail(item, "a rule needs a language");
    rule.languages = strings(item["language"], "language");
    conditions(item, named, rule.conditions);
    out.rules.push_back(std::move(rule));
  }
  return out;
}

std::vector<HeuristicBlock> read_heuristics(const YAML::Node& root) {
  NamedPatterns named;
  // Read before the blocks wherever it stands in the document, because conditions resolves names
  // at once. Without this key the map stays empty and a named_pattern in a rule fails.
  if (const auto map = root["named_patterns"]) {
    if (!map.IsMap()) fail(map, "named_patterns must be a mapping");
    for (const auto& entry : map) named[scalar(entry.first, "a pattern name")] = patterns(entry.second, "pattern");
  }
  const auto list = root["disambiguations"];
  if (!list || !list.IsSequence()) fail(root, "disambiguations must be a list");
  std::vector<HeuristicBlock> out;
  for (const auto& item : list) out.push_back(block(item, named));
  return out;
}

// The success type is whatever read returns for a node, so one wrapper serves both entry points.
// Parsing happens inside the try as well, which brings syntax errors and failures of the walk out
// the same way.
template <class Read>
auto guarded(std::string_view yaml, Read read) -> std::expected<decltype(read(YAML::Node())), std::string> {
  try {
    return read(YAML::Load(std::string(yaml)));
  } catch (const YAML::Exception& e) {
    return std::unexpected("line " + std::to_string(e.mark.line + 1) + ": " + e.msg);
  } catch (const Problem& e) {
    return std::unexpected(e.what());
  }
}

}  // namespace

std::expected<std::vector<HeuristicBlock>, std::string> parse_heuristics(std::string_view yaml) {
  return guarded(yaml, [](const YAML::Node& root) {
    // An empty document loads as a null node and is therefore a failure, not an empty list of
    // blocks.
    if (!root.IsMap()) fail(root, "the document must be a mapping");
    return read_heuristics(root);
  });
}

std::expected<std::vector<std::string>, std::string> parse_generic_extensions(std::string_view yaml) {
  return guarded(yaml, [](const YAML::Node& root) {
    if (!root.IsMap() || !root["extensions"]) fail(root, "the document needs extensions");
    return strings(root["extensions"], "extensions");
  });
}

}  // namespace linguist
