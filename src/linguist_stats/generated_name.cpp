// Linguist's generated-file rules that look at the path alone.
#include <array>

#include "detect/regex.h"
#include "linguist_stats/generated.h"

namespace dirtally::linguist_stats {
namespace {

// Every path pattern of the name rules, as one alternation: a file is
// generated when any of them matches. Those Linguist writes with /i are
// case-insensitive groups here.
constexpr std::string_view NAME_PATTERN = R"((?:^|/)\.idea/)"
                                          R"(|(^Pods|/Pods)/)"
                                          R"(|(^|/)Carthage/Build/)"
                                          R"(|(?i:\.designer\.(cs|vb)$))"
                                          R"(|(?i:\.feature\.cs$))"
                                          R"(|(?i:_tlb\.pas$))"
                                          R"(|(^|/)flake\.lock$)"
                                          R"(|(^|/)MODULE\.bazel\.lock$)"
                                          R"(|(^|/)(\w+\.)?esy.lock$)"
                                          R"(|(?:^|/)bun\.lockb?$)"
                                          R"(|(?:^|/)\.terraform\.lock\.hcl$)"
                                          R"(|(^|/)\.pnp\..*$)"
                                          R"(|.\.zep\.(?:c|h|php)$)"
                                          R"(|(?:^|/)htmlcov/)"
                                          R"(|(?i:(?:^|/)gradlew(?:\.bat)?$))"
                                          R"(|(?i:(?:^|/)mvnw(?:\.cmd)?$))"
                                          R"(|(?:^|/)\.sqlx/query-[a-f\d]{64}\.json$)"
                                          R"(|vendor/((?!-)[-0-9A-Za-z]+(?<!-)\.)+(com|edu|gov|in|me|net|org|fm|io))";

// Linguist's generated?: the path contains one of these.
constexpr std::array<std::string_view, 18> CONTAINED = {
    "__generated__/",    "node_modules/",  "Godeps/",     "composer.lock", "Cargo.lock",
    "Cargo.toml.orig",   "deno.lock",      "Gopkg.lock",  "glide.lock",    "Package.resolved",
    "poetry.lock",       "pdm.lock",       "uv.lock",     "pixi.lock",     "npm-shrinkwrap.json",
    "package-lock.json", "pnpm-lock.yaml", "Pipfile.lock"};

// Folds only A to Z in text, by adding 32 to the byte ('M' is 77, 'm' is 109), so ".MAP" equals
// ".map". The other side is compared as it stands, so lower must hold no capitals: one there could
// never match.
bool equals_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// A pattern that cannot be compiled, or a search that ends in anything but a match, counts as no
// match, so that rule then leaves the path as not generated.
bool search(detect::LazyPattern& pattern, std::string_view source, std::string_view subject) {
  const pcre2_code* code = detect::compiled(pattern, source);
  return code && detect::search(code, subject) == detect::Found::Yes;
}

}  // namespace

std::string_view extension_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The first character that is not a dot marks where the name proper begins, and a last dot
  // before it starts no extension. For ".bashrc" start is 1 and dot is 0, which gives ""; for
  // ".a.txt" they are 1 and 2, which gives ".txt"; "a." gives ".".
  const std::size_t start = name.find_first_not_of('.');
  if (start == std::string_view::npos) return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < start) return {};
  return name.substr(dot);
}

// Goes from cheap tests to costly ones: exact extensions (case-sensitive), then plain substrings,
// then the patterns. The substrings may stand anywhere in the path, so "old/Cargo.lock.bak" is
// generated too.
bool generated_by_name(std::string_view path) {
  const std::string_view ext = extension_name(path);
  if (ext == ".nib" || ext == ".xcworkspacedata" || ext == ".xcuserstate") return true;
  for (std::string_view part : CONTAINED)
    if (path.find(part) != std::string_view::npos) return true;
  static detect::LazyPattern source_map;
  // The extension test spares other paths this pattern search. Both ignore case, so "app.JS.MAP"
  // passes both, while "world.map" passes the first, fails the pattern and goes on to the names
  // below.
  if (equals_lower(ext, ".map") && search(source_map, R"((?i:(\.css|\.js)\.map$))", path)) return true;
  static detect::LazyPattern names;
  return search(names, NAME_PATTERN, path);
}

}  // namespace dirtally::linguist_stats
