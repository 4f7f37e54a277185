// The statistics rules over a real list of paths: the vendored and
// documentation patterns joined (as the program compiles them) against each
// pattern searched alone, the generated name rules, and the attribute lookup
// against libgit2's.
//
//   linguist_stats_bench <paths.txt> <repository> [<tree>]
//
// paths.txt: one path a line, relative to the repository's top. The
// repository's .gitattributes files (found by walking it) and
// info/attributes are read both by the program's matcher and by libgit2.
// tree: where the paths are, to time the content rules on their first
// 128 KiB.
#include <git2.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "detect/regex.h"
#include "linguist/ruby_regex.h"
#include "linguist_stats/attributes.h"
#include "linguist_stats/generated.h"
#include "linguist_stats/path_rules.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace stats = dirtally::linguist_stats;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A file that cannot be opened yields an empty string rather than an error, because the stream
// iterator is at its end from the start. main relies on this for info/attributes, which a
// repository need not have.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each pattern of a list compiled alone.
std::vector<pcre2_code*> separate_patterns(const std::string& yml) {
  std::vector<pcre2_code*> out;
  for (const auto& item : YAML::LoadFile(yml)) {
    const auto pcre = linguist::ruby_regex_to_pcre2(item.as<std::string>());
    int error = 0;
    std::size_t offset = 0;
    // A pattern that cannot be translated takes the same exit as one that does not compile.
    // Stopping, rather than skipping it, keeps the separate list complete, so a difference from
    // the joined form cannot come from a dropped pattern.
    pcre2_code* code = pcre ? dirtally::compile_linguist_pattern(*pcre, 0, error, offset) : nullptr;
    if (!code) {
      std::fprintf(stderr, "%s: %s does not compile\n", yml.c_str(), item.as<std::string>().c_str());
      std::exit(1);
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    out.push_back(code);
  }
  return out;
}

// Stops at the first pattern that matches, so a path's cost depends on where its match stands in
// the list; a path without a match pays for every pattern. Any search result other than Yes counts
// as no match.
bool any_separate(const std::vector<pcre2_code*>& codes, std::string_view path) {
  for (const pcre2_code* code : codes)
    if (dirtally::detect::search(code, path) == dirtally::detect::Found::Yes) return true;
  return false;
}

// Runs test over all paths for the given number of rounds and returns the mean time of one call in
// nanoseconds. hits is summed over all rounds and then divided by them: 3 matching paths in 5
// rounds give 15 / 5 = 3. That is exact only if test answers the same in every round. With no
// paths the divisor is 0.0 and the result is not a finite number.
template <class Test>
double per_path_ns(const std::vector<std::string>& paths, int rounds, std::size_t& hits, Test&& test) {
  hits = 0;
  const auto start = Clock::now();
  for (int r = 0; r < rounds; ++r)
    for (const auto& path : paths) hits += test(path) ? 1 : 0;
  hits /= static_cast<std::size_t>(rounds);
  return seconds_since(start) * 1e9 / (static_cast<double>(paths.size()) * rounds);
}

// hits has to stay a reference. Callers pass it in the same call whose other argument runs
// per_path_ns, which sets it, and C++ does not fix the order in which arguments are evaluated; a
// copy could be taken before the count is there.
void report(const char* what, double ns, const std::size_t& hits) {
  std::printf("%-44s %9.1f ns/path  %zu hits\n", what, ns, hits);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: linguist_stats_bench <paths.txt> <repository> [<tree>]\n");
    return 2;
  }
  std::vector<std::string> paths;
  {
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) paths.push_back(line);
  }
  const std::filesystem::path repo = argv[2];
  std::printf("%zu paths\n", paths.size());
  constexpr int ROUNDS = 5;
  std::size_t hits = 0;
  {
    // The first call of each compiles its patterns (with JIT).
    auto start = Clock::now();
    // These calls must stay ahead of all other uses of the rules. Otherwise the compile time would
    // fall into the loops below and these figures would show only a lookup.
    stats::is_vendored("a");
    const double vendored = seconds_since(start);
    start = Clock::now();
    stats::is_documentation("a");
    const double documentation = seconds_since(start);
    start = Clock::now();
    stats::generated_by_name("a");
    std::printf("first calls (compiling): vendored %.2f ms, documentation %.2f ms, generated names %.2f ms\n",
                vendored * 1e3, documentation * 1e3, seconds_since(start) * 1e3);
  }

  for (const char* list : {"vendor", "documentation"}) {
    const std::string yml = std::string(DIRTALLY_LINGUIST_DIR) + "/" + list + ".yml";
    const auto separate = separate_patterns(yml);
    // Only the first letter tells the two lists apart, so a third list would need its own case
    // here.
    auto joined = list[0] == 'v' ? stats::is_vendored : stats::is_documentation;
    std::size_t differ = 0;
    // An untimed pass that checks the answers: each path on which the joined form and the single
    // patterns disagree adds one.
    for (const auto& path : paths) differ += joined(path) != any_separate(separate, path);
    std::printf("%s.yml: %zu patterns, joined and separate differ on %zu paths\n", list, separate.size(), differ);
    report("  joined alternation", per_path_ns(paths, ROUNDS, hits, joined), hits);
    report("  each pattern alone",
           per_path_ns(paths, ROUNDS, hits, [&](const std::string& p) { return any_separate(separate, p); }), hits);
  }
  report("generated name rules",
         per_path_ns(paths, ROUNDS, hits, [](const std::string& p) { return stats::generated_by_name(p); }), hits);

  if (argc == 4) {
    // Heads of the files a content rule reads, back to back.
    std::string heads;
    // Offset and length into heads, not pointers, since heads may move as it grows. Heads of 100
    // and 50 bytes give {0, 100} and {100, 50}.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::vector<std::string> named;
    for (const auto& path : paths) {
      if (!stats::content_rules_apply(path)) continue;
      std::ifstream in(std::filesystem::path(argv[3]) / path, std::ios::binary);
      std::string head(128 << 10, '\0');
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      // A file shorter than the buffer ends the read early, so gcount gives the true length. A
      // file that cannot be opened leaves an empty head and still counts as read.
      head.resize(static_cast<std::size_t>(in.gcount()));
      // Must come before the append, while the size of heads is still the start of this head.
      spans.emplace_back(heads.size(), head.size());
      heads += head;
      named.push_back(path);
    }
    std::size_t found = 0;
    const auto start = Clock::now();
    for (int r = 0; r < ROUNDS; ++r)
      for (std::size_t i = 0; i < named.size(); ++i)
        found += stats::generated_by_content(named[i], {heads.data() + spans[i].first, spans[i].second});
    std::printf("generated content rules: %zu files of %zu read, %.1f ns a file read, %zu generated\n", named.size(),
                paths.size(), seconds_since(start) * 1e9 / (static_cast<double>(named.size()) * ROUNDS),
                found / ROUNDS);
  }

  // The attribute files, as the program's matcher takes them.
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(repo)) {
    if (entry.path().filename() != ".gitattributes" || entry.path().string().find("/.git/") != std::string::npos)
      continue;
    // The top directory comes out as "." and is passed as an empty string; src/a/.gitattributes
    // gives "src/a".
    const std::string dir = std::filesystem::relative(entry.path().parent_path(), repo).string();
    texts.emplace_back(dir == "." ? "" : dir, read_all(entry.path()));
  }
  const std::string info = read_all(repo / ".git/info/attributes");
  std::vector<stats::AttributeFile> files;
  for (const auto& [dir, text] : texts) files.push_back({dir, text});
  // The texts are already in memory, so this times compiling without the disk reads.
  auto start = Clock::now();
  const stats::AttributeRules rules = stats::compile_attribute_rules(files, info);
  std::printf("attributes: %zu files, compiled in %.1f us, linguist lines: %s\n", files.size(),
              seconds_since(start) * 1e6, stats::has_linguist_rules(rules) ? "yes" : "no");
  report("  this matcher",
         per_path_ns(paths, ROUNDS, hits,
                     [&](const std::string& p) {
                       // A path is a hit when at least one attribute is specified in any way,
                       // unset included. The libgit2 test below counts the same way, so the two
                       // hit figures can be compared.
                       const auto values = stats::linguist_attribute_values(rules, p);
                       for (const auto& v : values)
                         if (v.state != stats::AttributeState::Unspecified) return true;
                       return false;
                     }),
         hits);

  git_libgit2_init();
  git_repository* repository = nullptr;
  if (git_repository_open(&repository, repo.c_str()) != 0) {
    std::fprintf(stderr, "%s: not a repository\n", repo.c_str());
    return 1;
  }
  const char* names[stats::LINGUIST_ATTRIBUTES];
  // libgit2 takes C strings, so each name in the table must end in a NUL byte.
  for (std::size_t i = 0; i < stats::LINGUIST_ATTRIBUTES; ++i) names[i] = stats::LINGUIST_ATTRIBUTE_NAMES[i].data();
  std::size_t differ = 0;
  std::vector<std::string> shown;  // the first answers that differ
  report("  libgit2 git_attr_get_many",
         per_path_ns(paths, ROUNDS, hits,
                     [&](const std::string& p) {
                       const char* values[stats::LINGUIST_ATTRIBUTES];
                       // Leaves out the system-wide attributes file, which this matcher is not
                       // given, and prefers the files in the working tree to the index.
                       git_attr_get_many(values, repository, GIT_ATTR_CHECK_NO_SYSTEM | GIT_ATTR_CHECK_FILE_THEN_INDEX,
                                         p.c_str(), stats::LINGUIST_ATTRIBUTES, names);
                       bool any = false;
                       const auto mine = stats::linguist_attribute_values(rules, p);
                       for (std::size_t i = 0; i < stats::LINGUIST_ATTRIBUTES; ++i) {
                         const git_attr_value_t t = git_attr_value(values[i]);
                         any |= t != GIT_ATTR_VALUE_UNSPECIFIED;
                         // The kind must agree, and for a string its text too. The kind is tested
                         // first, so values[i] is read as text only when it is a string.
                         const bool same =
                             (t == GIT_ATTR_VALUE_UNSPECIFIED && mine[i].state == stats::AttributeState::Unspecified) ||
                             (t == GIT_ATTR_VALUE_TRUE && mine[i].state == stats::AttributeState::Set) ||
                             (t == GIT_ATTR_VALUE_FALSE && mine[i].state == stats::AttributeState::Unset) ||
                             (t == GIT_ATTR_VALUE_STRING && mine[i].state == stats::AttributeState::Value &&
                              mine[i].value == values[i]);
                         // Counts attributes, not paths, and in every round: one differing
                         // attribute on one path adds 5 over 5 rounds.
                         differ += same ? 0 : 1;
                         // Later rounds meet the same differences again, so with a single one the
                         // list holds it five times.
                         if (!same && shown.size() < 5) shown.push_back(p + " " + names[i]);
                       }
                       return any;
                     }),
         hits);
  std::printf("  libgit2 and this matcher differ on %zu answers (over %d rounds)\n", differ, ROUNDS);
  for (const auto& answer : shown) std::printf("    e.g. %s\n", answer.c_str());
  // The repository has to be freed before the library is shut down.
  git_repository_free(repository);
  git_libgit2_shutdown();
  // Differences are only printed; they do not change the exit status.
  return 0;
}
