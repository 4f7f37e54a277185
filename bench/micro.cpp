// Micro-benchmarks of the library's hot spots outside the walk itself: the
// language tables, the pattern test, the reports, the line feed count and
// the code, comment and blank line split.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "detect/extension_table.h"
#include "filter/patterns.h"
#include "lang.h"
#include "lang/language_data.h"
#include "linguist/table_reader.h"
#include "model.h"
#include "read/newline_count.h"
#include "render.h"
#include "rng.h"
#include "scan.h"
#include "sloc/line_kinds.h"
#include "sloc/syntax.h"

namespace {

// Times calls into the dirtally and linguist code on prepared inputs, with the setup kept outside
// each timed loop over state. The helpers that make paths, scan results and text seed their Rng
// with constants, so every run measures the same data. The three report benchmarks share one large
// scan result, built on first use, while the others make or read their own input. Results go
// through DoNotOptimize so that the compiler can't drop the work being timed. The BENCHMARK macros
// register the functions before main starts; main then only parses flags and runs what they
// select.
constexpr std::string_view DIR_STEMS[] = {"src",   "lib",     "include", "pkg",    "cmd",  "internal", "tests",
                                          "docs",  "tools",   "scripts", "arch",   "net",  "fs",       "kernel",
                                          "utils", "plugins", "vendor",  "assets", "core", "ui",       "server"};
constexpr std::string_view FILE_NAMES[] = {"main.c",         "util.h",    "parser.cpp", "lib.rs",      "index.ts",
                                           "app.min.js",     "README.md", "notes.txt",  "config.json", "setup.py",
                                           "Makefile",       "module.o",  "debug.log",  "types.d.ts",  ".eslintrc.js",
                                           "server_test.go", "style.css", "Cargo.toml", "x.swp",       "Kconfig"};

// --- The language tables -----------------------------------------------------

// What the build pays once to read the table; the program no longer does.
void BM_ParseLanguages(benchmark::State& state) {
  std::ifstream file(DIRTALLY_LANGUAGES_JSON, std::ios::binary);
  const std::string json{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  for (auto _ : state) {
    // The table is also destroyed inside the loop, so its teardown counts towards the time.
    auto table = linguist::parse_languages(json);
    if (!table) {
      state.SkipWithError(table.error().c_str());
      // SkipWithError doesn't leave the loop by itself, and going on would read the size of a
      // table that isn't there.
      break;
    }
    benchmark::DoNotOptimize(table->size());
  }
  // Bytes are iterations times the JSON size, which makes the report show parsing throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(json.size()));
}
BENCHMARK(BM_ParseLanguages)->Unit(benchmark::kMicrosecond);

// The per-run selection work of the driver.
void BM_BuildExtensions(benchmark::State& state) {
  // Arg(0) selects the single language "c", Arg(1) the word "all"; ArgNames shows them as all:0
  // and all:1.
  const std::vector<std::string> langs{state.range(0) ? "all" : "c"};
  for (auto _ : state) {
    auto set = dirtally::build_extensions(langs, {}, dirtally::HeaderMode::Include);
    benchmark::DoNotOptimize(set->others.size());
  }
}
BENCHMARK(BM_BuildExtensions)->Arg(0)->Arg(1)->ArgNames({"all"});

// File extensions as the walk meets them, known and unknown, in mixed case.
const std::string_view WALK_EXTS[] = {"c", "h", "rs", "py", "js", "md", "json", "o", "log", "TXT", "cpp", "unknownext"};

// The build-time tables searched by binary search, one lookup per extension.
void BM_ExtensionLookupSorted(benchmark::State& state) {
  for (auto _ : state)
    for (auto ext : WALK_EXTS) benchmark::DoNotOptimize(dirtally::canonical_language_for_extension(ext));
  // One iteration looks up all 12 extensions, so 1,000 iterations count as 12,000 items and the
  // rate is per lookup.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(WALK_EXTS)));
}
BENCHMARK(BM_ExtensionLookupSorted);

// The walk's lookup: the build-time open-addressing table over every extension.
void BM_ExtensionLookupHashed(benchmark::State& state) {
  // Same extensions and same item count as the sorted lookup, so the two rates compare directly.
  for (auto _ : state)
    for (auto ext : WALK_EXTS) benchmark::DoNotOptimize(dirtally::find_known_extension(ext));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(WALK_EXTS)));
}
BENCHMARK(BM_ExtensionLookupHashed);

// --- The pattern test --------------------------------------------------------

// Relative paths as the walk spells them, 1 to 8 components deep.
std::vector<std::string> make_relative_paths(size_t count) {
  Rng rng{7};
  std::vector<std::string> paths;
  paths.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string path;
    // Draws 0 to 7 directories; the file name added after the loop makes the last component. A
    // draw of 0 gives a bare name such as "main.c" with no slash, a draw of 2 something like
    // "src_17/lib_4/main.c".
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
    "*.o",    "*.log",    "*.swp",   "*.min.js",    "build/*", "tmp/*",       "node_modules", "/dist/",
    ".cache", "coverage", "vendor/", "docs/_build", "*.pyc",   "__pycache__", "target/*",     "~"};

void BM_SimpleMatchAllPatterns(benchmark::State& state) {
  const auto paths = make_relative_paths(1024);
  // Adds up over all iterations and is never reported; it only gives the matches a visible effect.
  std::uint64_t dropped = 0;
  for (auto _ : state) {
    for (const auto& path : paths)
      for (const auto& pattern : GITIGNORE_PATTERNS)
        if (dirtally::simple_match(path, pattern)) {
          ++dropped;
          // Leaves the pattern loop only: a path is dropped at its first match, while one that
          // matches nothing costs all 16 tests. The order of the patterns therefore affects the
          // time.
          break;
        }
    benchmark::DoNotOptimize(dropped);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
  state.SetLabel("items = paths against up to 16 patterns");
}
BENCHMARK(BM_SimpleMatchAllPatterns);

// Makes one match call per path, so an item here is a single pattern test, unlike in the benchmark
// above.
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
  result.dirs.push_back({nodes[0].name, dirtally::ROOT_DIR, {}, {}});
  // Breadth first: a directory's children get consecutive indices after it.
  std::vector<std::uint32_t> order{0};  // result index to node
  for (size_t at = 0; at < order.size(); ++at) {
    auto kids = nodes[order[at]].children;
    std::ranges::sort(kids, {}, [&](std::uint32_t k) -> const std::string& { return nodes[k].name; });
    for (std::uint32_t k : kids) {
      const auto index = static_cast<dirtally::DirIndex>(result.dirs.size());
      result.dirs[at].children.push_back(index);
      const std::uint64_t files = rng.below(3) == 0 ? 0 : rng.below(40) + 1;
      result.dirs.push_back({nodes[k].name, static_cast<dirtally::DirIndex>(at), {}, dirtally::Tally{{files}}});
      order.push_back(k);
    }
  }
  for (size_t i = 1; i < result.dirs.size(); ++i) {
    result.total += result.dirs[i].own;
    if (result.dirs[i].own.files() > 0) ++result.dirs_with_files;
  }
  result.languages = {dirtally::LanguageTally{*dirtally::language_id("c"), result.total}};
  return result;
}

// Everything the report benchmarks need. Members are initialised in declaration order and subtree
// is computed from result, so result must stay ahead of it.
struct RenderInput {
  dirtally::ScanResult result = make_scan_result(50'000);
  dirtally::SubtreeTallies subtree = dirtally::sum_subtrees(result);
  dirtally::ReportOptions options{.caption = "c"};
};

const RenderInput& render_input() {
  // Built on the first call and kept until exit, so runs that select no report benchmark don't pay
  // for 50,000 directories. Callers fetch it before their timed loop.
  static const RenderInput input;
  return input;
}

void BM_TreeCounts(benchmark::State& state) {
  const auto& in = render_input();
  for (auto _ : state) {
    // Recomputes the sums that the shared input already holds, since here they are the work being
    // timed.
    auto counts = dirtally::sum_subtrees(in.result);
    benchmark::DoNotOptimize(counts.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.result.dirs.size()));
}
BENCHMARK(BM_TreeCounts)->Unit(benchmark::kMicrosecond);

void BM_RenderText(benchmark::State& state) {
  const auto& in = render_input();
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = dirtally::render_text(dirtally::ReportInput{in.result, in.subtree, in.options, 1.0});
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.result.dirs.size()));
  // The size of the last rendered report, not a total over the iterations.
  state.counters["output_KiB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_RenderText)->Unit(benchmark::kMillisecond);

void BM_RenderJson(benchmark::State& state) {
  const auto& in = render_input();
  // The shared input is const, so the pretty flag is set on a copy.
  auto options = in.options;
  options.json_pretty = state.range(0) != 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto text = dirtally::render_json(dirtally::ReportInput{in.result, in.subtree, options, 1.0});
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * in.result.dirs.size()));
  state.counters["output_KiB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_RenderJson)->ArgName("pretty")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --- Line counting -----------------------------------------------------------

// Text like source code: lines of 0 to 99 printable bytes.
std::vector<char> make_source_text(size_t size) {
  Rng rng{11};
  std::vector<char> text(size);
  for (size_t i = 0; i < size;) {
    // The limit keeps one byte free for the line feed, and can't wrap because i is below size.
    // With size 100 and i at 90, at most 9 characters fit and the line feed lands on byte 99, so
    // non-empty text always ends in one.
    const size_t line = std::min<size_t>(rng.below(100), size - i - 1);
    // Yields codes 32 to 126, never a line feed, so only the line below adds to the count.
    for (size_t end = i + line; i < end; ++i) text[i] = static_cast<char>(' ' + rng.below(95));
    text[i++] = '\n';
  }
  return text;
}

using NewlineKernel = std::uint64_t (*)(const char*, std::size_t);

// One buffer of state.range(0) bytes counted again and again: it stays in
// the caches, so this is the counting alone, not the memory.
void BM_CountNewlines(benchmark::State& state, NewlineKernel kernel, bool needs_avx2) {
#if defined(__x86_64__)
  // Must come before the kernel is called: AVX2 instructions fault on a processor that lacks them.
  if (needs_avx2 && !dirtally::detail::cpu_has_avx2()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
#else
  (void)needs_avx2;
#endif
  const auto text = make_source_text(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(kernel(text.data(), text.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// Runs on buffers of 65,536 and 1,048,576 bytes, as do the other kernels, so their throughputs
// compare size by size.
BENCHMARK_CAPTURE(BM_CountNewlines, scalar, dirtally::detail::count_newlines_scalar, false)
    ->Arg(64 << 10)
    ->Arg(1 << 20);
#if defined(__x86_64__)
BENCHMARK_CAPTURE(BM_CountNewlines, sse2, dirtally::detail::count_newlines_sse2, false)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_CountNewlines, avx2, dirtally::detail::count_newlines_avx2, true)->Arg(64 << 10)->Arg(1 << 20);
#endif
BENCHMARK_CAPTURE(BM_CountNewlines, dispatch, dirtally::count_newlines, false)->Arg(64 << 10)->Arg(1 << 20);

// --- Code, comment and blank lines ---------------------------------------------

// Text like C source: code with strings, line and block comments, doc
// comment blocks and blank lines, in about the proportions of a kernel tree
// (roughly 70% code, 18% comment, 12% blank lines).
std::vector<char> make_c_text(size_t size) {
  static constexpr std::string_view LINES[] = {
      "static int foo_probe(struct device *dev, unsigned long flags)",
      "{",
      "\tstruct foo_priv *priv = dev_get_drvdata(dev);",
      "\tint ret = 0, i;",
      "",
      "\tfor (i = 0; i < priv->count; i++) {",
      "\t\tret = foo_write(priv, FOO_REG(i), priv->regs[i] << 2);",
      "\t\tif (ret < 0)",
      "\t\t\treturn dev_err_probe(dev, ret, \"cannot write register %d\\n\", i);",
      "\t}",
      "\t/* The chip needs a moment before it answers again. */",
      "\tusleep_range(100, 200);",
      "\tpriv->state = FOO_READY; // ready for requests",
      "\treturn ret;",
      "}",
      "",
      "/**",
      " * foo_remove() - undo what foo_probe() did",
      " * @dev: the device",
      " *",
      " * Return: 0 always, as the core ignores it.",
      " */",
      "#define FOO_REG(n) (0x40 + 4 * (n))",
      "\tpr_debug(\"%s: state %d, \\\"%s\\\"\\n\", __func__, priv->state, priv->name);",
      "\tcase FOO_IDLE: return 'i';",
      "",
      "\tspin_lock_irqsave(&priv->lock, flags);",
      "\tlist_add_tail(&req->node, &priv->queue);",
      "\tspin_unlock_irqrestore(&priv->lock, flags);",
      "\t\t\t\t\t\t\t/* aligned comment */",
  };
  Rng rng{13};
  std::vector<char> text;
  text.reserve(size + 128);
  while (text.size() < size) {
    const auto line = LINES[rng.below(std::size(LINES))];
    text.insert(text.end(), line.begin(), line.end());
    text.push_back('\n');
  }
  text.resize(size);
  return text;
}

// The C file of DIRTALLY_BENCH_C_FILE when it is set (say, a kernel
// directory's sources concatenated), else make_c_text's state.range(0) bytes.
std::vector<char> c_text(size_t size) {
  if (const char* path = std::getenv("DIRTALLY_BENCH_C_FILE")) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  return make_c_text(size);
}

// The split of one cached buffer of a C-like text, whole and in the 64 KiB
// pieces that the disk reads, against counting its line feeds alone; and a
// language without an entry, which costs about a line feed count.
void BM_LineKinds(benchmark::State& state, const char* key, bool pieces) {
  const dirtally::sloc::Syntax* syntax = nullptr;
  for (const auto& entry : dirtally::sloc::syntaxes())
    if (*key && dirtally::sloc::text(entry.key) == key) syntax = &entry;
  const auto text = c_text(static_cast<size_t>(state.range(0)));
  dirtally::sloc::LineKindCounter counter(syntax);
  for (auto _ : state) {
    if (!pieces) {
      benchmark::DoNotOptimize(dirtally::sloc::count_line_kinds(syntax, text));
      continue;
    }
    for (size_t at = 0; at < text.size(); at += 64 << 10)
      counter.feed(std::span(text).subspan(at, std::min<size_t>(64 << 10, text.size() - at)));
    benchmark::DoNotOptimize(counter.finish());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_LineKinds, c, "C", false)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_LineKinds, c_pieces, "C", true)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_LineKinds, no_entry, "", false)->Arg(1 << 20);

void BM_LineKindsNewlinesOnly(benchmark::State& state) {
  const auto text = c_text(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(dirtally::count_newlines(text.data(), text.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LineKindsNewlinesOnly)->Arg(1 << 20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already taken out the flags it knows, so whatever is left is a mistake and ends
  // the run before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
