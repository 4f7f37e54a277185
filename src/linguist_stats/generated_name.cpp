// Linguist's generated-file rules that look at the path alone.
#include "detect/regex.h"
#include "linguist_stats/generated.h"

namespace dirtally::linguist_stats {
namespace {

// Every path rule of the name rules, as two patterns whose union they are.
// Regrouped from Linguist's list (a union is the same whatever its
// grouping) so that the search can skip ahead:
// - the rules anchored at a path component, "(^|/)x", tried at the path's
//   start by one pattern and after each '/' by the other; "(^Pods|/Pods)/"
//   is one of them, "(?:^|/)Pods/";
// - ".\.zep\..." as a look-behind for its first character, so the search
//   can skip to the '.';
// - the substrings Linguist looks for with include?, as literals.
// Those Linguist writes with /i are case-insensitive groups here.
#define COMPONENT_RULES                                                                                  \
  R"((?:\.(?:idea/|terraform\.lock\.hcl$|pnp\..*$|sqlx/query-[a-f\d]{64}\.json$)|Pods/|Carthage/Build/)" \
  R"(|flake\.lock$|MODULE\.bazel\.lock$|(\w+\.)?esy.lock$|bun\.lockb?$|htmlcov/)"                        \
  R"(|(?i:gradlew(?:\.bat)?$)|(?i:mvnw(?:\.cmd)?$)))"

constexpr std::string_view AT_START = "^" COMPONENT_RULES;

constexpr std::string_view ELSEWHERE =
    "/" COMPONENT_RULES R"(|(?i:\.designer\.(cs|vb)$|\.feature\.cs$|_tlb\.pas$))"
    R"(|(?<=.)\.zep\.(?:c|h|php)$)"
    R"(|vendor/((?!-)[-0-9A-Za-z]+(?<!-)\.)+(com|edu|gov|in|me|net|org|fm|io))"
    R"(|__generated__/|node_modules/|Godeps/|composer\.lock|Cargo\.(?:lock|toml\.orig)|deno\.lock|Gopkg\.lock)"
    R"(|glide\.lock|Package\.resolved|p(?:oetry\.lock|dm\.lock|ixi\.lock|ackage-lock\.json|npm-lock\.yaml))"
    R"(|uv\.lock|npm-shrinkwrap\.json|Pipfile\.lock)";

#undef COMPONENT_RULES

bool equals_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

bool search(detect::LazyPattern& pattern, std::string_view source, std::string_view subject) {
  const pcre2_code* code = detect::compiled(pattern, source);
  return code && detect::search(code, subject) == detect::Found::Yes;
}

}  // namespace

std::string_view extension_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t start = name.find_first_not_of('.');
  if (start == std::string_view::npos) return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < start) return {};
  return name.substr(dot);
}

bool generated_by_name(std::string_view path) {
  const std::string_view ext = extension_name(path);
  if (ext == ".nib" || ext == ".xcworkspacedata" || ext == ".xcuserstate") return true;
  static detect::LazyPattern source_map;
  if (equals_lower(ext, ".map") && search(source_map, R"((?i:(\.css|\.js)\.map$))", path)) return true;
  static detect::LazyPattern at_start, elsewhere;
  return search(at_start, AT_START, path) || search(elsewhere, ELSEWHERE, path);
}

}  // namespace dirtally::linguist_stats
