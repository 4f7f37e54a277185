// Micro-benchmarks of the library's hot spots outside the walk itself: the
// language table, the pattern test and the two reports.
//
// The language tables are lazily built process-wide values: once built in
// this process they stay built. Their build is therefore measured in a fresh
// child process (this same binary, started with FIRST_LOOKUP_FLAG), which
// times its own first lookups and reports the figures over a pipe.
#include "rng.h"
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "cli.h"
#include "lang.h"
#include "language_table/definitions.h"
#include "language_table/indexed.h"
#include "model.h"
#include "render.h"
#include "scanner.h"
#include "util/huge_heap.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view FIRST_LOOKUP_FLAG = "--first-lookup";


constexpr std::string_view DIR_STEMS[] = {"src",   "lib",     "include", "pkg",    "cmd",  "internal", "tests",
                                          "docs",  "tools",   "scripts", "arch",   "net",  "fs",       "kernel",
                                          "utils", "plugins", "vendor",  "assets", "core", "ui",       "server"};
constexpr std::string_view FILE_NAMES[] = {"main.c",        "util.h",     "parser.cpp",    "lib.rs",     "index.ts",
                                           "app.min.js",    "README.md",  "notes.txt",     "config.json", "setup.py",
                                           "Makefile",      "module.o",   "debug.log",     "types.d.ts", ".eslintrc.js",
                                           "server_test.go", "style.css", "Cargo.toml",    "x.swp",      "Kconfig"};

// --- The language table ------------------------------------------------------

void BM_ParseLanguages(benchmark::State& state) {
  const std::string_view json = linguist::embedded_languages_json();
  for (auto _ : state) {
    auto table = linguist::parse_languages(json);
    if (!table) {
      state.SkipWithError(table.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(table->size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(json.size()));
}
BENCHMARK(BM_ParseLanguages)->Unit(benchmark::kMicrosecond);

// In the child: build the three tables one after the other, the way the
// program's first lookup does (on the heap the program sets up), and print
// the nanoseconds each step took.
int first_lookup_child() {
  dirtally::prefer_huge_heap_pages();
  const auto t0 = Clock::now();
  benchmark::DoNotOptimize(linguist::LANGUAGES->size());
  const auto t1 = Clock::now();
  benchmark::DoNotOptimize(linguist::LANGUAGES_BY_EXTENSION->size());
  const auto t2 = Clock::now();
  auto name = dirtally::canonical_language_name("c");
  const auto t3 = Clock::now();
  if (!name) return 1;
  auto ns = [](Clock::duration d) { return static_cast<long long>(std::chrono::nanoseconds(d).count()); };
  std::printf("%lld %lld %lld\n", ns(t1 - t0), ns(t2 - t1), ns(t3 - t2));
  return 0;
}

struct FirstLookup {
  double table_ns = 0, index_ns = 0, registry_ns = 0, process_ns = 0;
};

// Starts this binary as a child that measures its own first lookup.
bool run_first_lookup_child(FirstLookup& out) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string self = "/proc/self/exe";
  std::string flag(FIRST_LOOKUP_FLAG);
  char* argv[] = {self.data(), flag.data(), nullptr};
  pid_t pid = 0;
  const auto start = Clock::now();
  int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return false;
  }
  char text[128] = {};
  size_t used = 0;
  for (ssize_t n; used + 1 < sizeof text && (n = ::read(fds[0], text + used, sizeof text - 1 - used)) > 0;)
    used += static_cast<size_t>(n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  out.process_ns = static_cast<double>(std::chrono::nanoseconds(Clock::now() - start).count());
  long long a = 0, b = 0, c = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(text, "%lld %lld %lld", &a, &b, &c) != 3)
    return false;
  out.table_ns = static_cast<double>(a);
  out.index_ns = static_cast<double>(b);
  out.registry_ns = static_cast<double>(c);
  return true;
}

// The time of a fresh process's first language lookup (LANGUAGES, then
// LANGUAGES_BY_EXTENSION, then REGISTRY), split into its three builds. The
// reported time is the child's own measurement; process_ms is the whole
// spawn-to-exit time seen by the parent.
void BM_FirstLookupFreshProcess(benchmark::State& state) {
  FirstLookup sum;
  for (auto _ : state) {
    FirstLookup one;
    if (!run_first_lookup_child(one)) {
      state.SkipWithError("the child process failed");
      break;
    }
    state.SetIterationTime((one.table_ns + one.index_ns + one.registry_ns) / 1e9);
    sum.table_ns += one.table_ns;
    sum.index_ns += one.index_ns;
    sum.registry_ns += one.registry_ns;
    sum.process_ns += one.process_ns;
  }
  const double n = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["table_us"] = sum.table_ns / n / 1e3;
  state.counters["index_us"] = sum.index_ns / n / 1e3;
  state.counters["registry_us"] = sum.registry_ns / n / 1e3;
  state.counters["process_us"] = sum.process_ns / n / 1e3;
}
BENCHMARK(BM_FirstLookupFreshProcess)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// Once built: the per-run selection work of the driver.
void BM_BuildExtensionsWarm(benchmark::State& state) {
  const std::vector<std::string> langs{"c"};
  for (auto _ : state) {
    auto set = dirtally::build_extensions(langs, {}, dirtally::HeaderMode::Include);
    benchmark::DoNotOptimize(set->size());
  }
}
BENCHMARK(BM_BuildExtensionsWarm);

void BM_CanonicalLanguageForExtensionWarm(benchmark::State& state) {
  const std::string_view exts[] = {"c", "h", "rs", "py", "js", "md", "json", "unknownext"};
  for (auto _ : state)
    for (auto ext : exts) benchmark::DoNotOptimize(dirtally::canonical_language_for_extension(ext));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(exts)));
}
BENCHMARK(BM_CanonicalLanguageForExtensionWarm);

// --- The pattern test --------------------------------------------------------

// Relative paths as the walk spells them, 1 to 8 components deep.
std::vector<std::string> make_relative_paths(size_t count) {
  Rng rng{7};
  std::vector<std::string> paths;
  paths.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string path;
    const auto depth = rng.below(8);
    for (std::uint64_t d = 0; d < depth; ++d) {
      path += DIR_STEMS[rng.below(std::size(DIR_STEMS))];
      path += '_' + std::to_string(rng.below(500)) + '/';
    }
    path += FILE_NAMES[rng.below(std::size(FILE_NAMES))];
    paths.push_back(std::move(path));
  }
  return paths;
}

// A typical .gitignore plus two --exclude values: every shape the matcher
// distinguishes (suffix, prefix, plain substring, slashes trimmed, one byte).
const std::vector<std::string> GITIGNORE_PATTERNS = {
    "*.o", "*.log", "*.swp", "*.min.js", "build/*", "tmp/*", "node_modules", "/dist/", ".cache", "coverage",
    "vendor/", "docs/_build", "*.pyc", "__pycache__", "target/*", "~"};

void BM_SimpleMatchAllPatterns(benchmark::State& state) {
  const auto paths = make_relative_paths(1024);
  std::uint64_t dropped = 0;
  for (auto _ : state) {
    for (const auto& path : paths)
      for (const auto& pattern : GITIGNORE_PATTERNS)
        if (dirtally::simple_match(path, pattern)) {
          ++dropped;
          break;
        }
    benchmark::DoNotOptimize(dropped);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
  state.SetLabel("items = paths against up to 16 patterns");
}
BENCHMARK(BM_SimpleMatchAllPatterns);

void BM_SimpleMatchOnePattern(benchmark::State& state, std::string pattern) {
  const auto paths = make_relative_paths(1024);
  for (auto _ : state)
    for (const auto& path : paths) benchmark::DoNotOptimize(dirtally::simple_match(path, pattern));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}
BENCHMARK_CAPTURE(BM_SimpleMatchOnePattern, suffix, std::string("*.min.js"));
BENCHMARK_CAPTURE(BM_SimpleMatchOnePattern, prefix, std::string("src_1/*"));
BENCHMARK_CAPTURE(BM_SimpleMatchOnePattern, substring, std::string("node_modules"));
BENCHMARK_CAPTURE(BM_SimpleMatchOnePattern, slashes, std::string("/vendor/"));

// --- The reports -------------------------------------------------------------

// A synthetic walk result: `count` directories in a random tree at most 12
// deep, laid out as the walk lays it out (root first, every directory after
// its parent, children in name order), a third of them without matching files.
dirtally::ScanResult make_scan_result(size_t count) {
  Rng rng{2026};
  struct Node {
    std::string name;
    std::vector<std::uint32_t> children;
    std::uint32_t depth = 0;
  };
  std::vector<Node> nodes(1);
  nodes[0].name = "project";
  std::vector<std::uint32_t> can_grow{0};
  for (std::uint32_t i = 1; i < count; ++i) {
    const std::uint32_t parent = can_grow[rng.below(can_grow.size())];
    Node node;
    node.name = std::string(DIR_STEMS[rng.below(std::size(DIR_STEMS))]) + '_' + std::to_string(i);
    node.depth = nodes[parent].depth + 1;
    nodes.push_back(std::move(node));
    nodes[parent].children.push_back(i);
    if (nodes[i].depth < 12) can_grow.push_back(i);
  }

  dirtally::ScanResult result;
  result.root = "/home/user/src/project";
  result.dirs.reserve(count);
  result.dirs.push_back({nodes[0].name, dirtally::ROOT_DIR, {}, 0});
  // Breadth first: a directory's children get consecutive indices after it.
  std::vector<std::uint32_t> order{0};  // result index to node
  for (size_t at = 0; at < order.size(); ++at) {
    auto kids = nodes[order[at]].children;
    std::ranges::sort(kids, {}, [&](std::uint32_t k) -> const std::string& { return nodes[k].name; });
    for (std::uint32_t k : kids) {
      const auto index = static_cast<dirtally::DirIndex>(result.dirs.size());
      result.dirs[at].children.push_back(index);
      const std::uint64_t files = rng.below(3) == 0 ? 0 : rng.below(40) + 1;
      result.dirs.push_back({nodes[k].name, static_cast<dirtally::DirIndex>(at), {}, files});
      order.push_back(k);
    }
  }
  for (size_t i = 1; i < result.dirs.size(); ++i) {
    result.total_files += result.dirs[i].files;
    if (result.dirs[i].files > 0) ++result.dirs_with_files;
  }
  result.language_counts.emplace("c", result.total_files);
  return result;
}

struct RenderInput {
  dirtally::ScanResult result = make_scan_result(50'000);
  dirtally::TreeCounts tree_counts;
  dirtally::Cli cli;
  std::vector<std::string> langs{"c"};
  RenderInput() {
    dirtally::compute_tree_counts(result, tree_counts);
    cli.langs = langs;
    cli.no_gitignore = true;
    cli.hidden = true;
  }
};

const RenderInput& render_input() {
  static const RenderInput input;
  return input;
}

void BM_TreeCounts(benchmark::State& state) {
  const auto& in = render_input();
  for (auto _ : state) {
    dirtally::TreeCounts counts;
    dirtally::compute_tree_counts(in.result, counts);
    benchmark::DoNotOptimize(counts.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.result.dirs.size()));
}
BENCHMARK(BM_TreeCounts)->Unit(benchmark::kMicrosecond);

void BM_RenderText(benchmark::State& state) {
  const auto& in = render_input();
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = dirtally::render_text(in.result, in.tree_counts, in.langs, in.cli, 1.0);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.result.dirs.size()));
  state.counters["output_KiB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_RenderText)->Unit(benchmark::kMillisecond);

void BM_RenderJson(benchmark::State& state) {
  const auto& in = render_input();
  const bool pretty = state.range(0) != 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = dirtally::render_json(in.result, in.tree_counts, in.langs, in.cli, pretty);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.result.dirs.size()));
  state.counters["output_KiB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_RenderJson)->ArgName("pretty")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && argv[1] == FIRST_LOOKUP_FLAG) return first_lookup_child();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
