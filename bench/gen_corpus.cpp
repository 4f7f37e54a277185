// Builds the benchmark corpora: trees of empty files, made deterministically
// from a fixed seed so that every machine walks the same shape.
//
//   gen_corpus tree  DIR FILES DIRS MAX_DEPTH [SEED]  a random source-like tree
//   gen_corpus flat  DIR FILES                        one directory of FILES files
//   gen_corpus chain DIR DEPTH                        DEPTH nested directories
//
// DIR must not exist yet. Everything is built under DIR.partial and renamed
// to DIR at the end, so an interrupted run never leaves a corpus that looks
// complete. Files are created with mknodat relative to an open directory, one
// system call per file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rng.h"

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "gen_corpus: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Extensions with weights in per mille, roughly what a mixed monorepo holds.
// An empty extension stands for a name without one (Makefile, LICENSE).
struct Weighted {
  std::string_view ext;
  unsigned weight;
};
constexpr Weighted EXTENSIONS[] = {
    {"c", 110},   {"h", 100},  {"cpp", 50},  {"hpp", 20},  {"cc", 10},  {"rs", 50},  {"go", 50},
    {"py", 80},   {"js", 80},  {"ts", 60},   {"tsx", 15},  {"md", 50},  {"txt", 40}, {"json", 50},
    {"yaml", 20}, {"yml", 10}, {"toml", 10}, {"html", 15}, {"css", 15}, {"sh", 20},  {"java", 35},
    {"kt", 10},   {"rb", 10},  {"S", 5},     {"C", 3},     {"in", 7},   {"o", 10},   {"", 50},
};
constexpr std::string_view PLAIN_NAMES[] = {"Makefile", "LICENSE", "README", "Kconfig", "CODEOWNERS", "Dockerfile"};
constexpr std::string_view STEMS[] = {"main",   "util",  "config", "parser", "lexer", "core",   "io",    "net",
                                      "test",   "types", "index",  "api",    "model", "view",   "state", "cache",
                                      "driver", "board", "mem",    "sched",  "fs",    "crypto", "log",   "init"};
constexpr std::string_view DIR_STEMS[] = {"src",     "lib",    "include", "pkg",   "cmd",     "internal", "tests",
                                          "docs",    "tools",  "scripts", "arch",  "drivers", "net",      "fs",
                                          "kernel",  "mm",     "crypto",  "sound", "common",  "core",     "utils",
                                          "plugins", "vendor", "assets",  "api",   "ui",      "server",   "client"};

std::string_view pick_extension(Rng& rng) {
  unsigned total = 0;
  for (const auto& w : EXTENSIONS) total += w.weight;
  auto roll = static_cast<unsigned>(rng.below(total));
  for (const auto& w : EXTENSIONS) {
    if (roll < w.weight) return w.ext;
    roll -= w.weight;
  }
  return EXTENSIONS[0].ext;
}

int open_dir(int parent, const std::string& name) {
  int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) die("open " + name);
  return fd;
}

void make_dir(int parent, const std::string& name) {
  if (::mkdirat(parent, name.c_str(), 0755) != 0) die("mkdir " + name);
}

void make_file(int dir, const std::string& name) {
  if (::mknodat(dir, name.c_str(), S_IFREG | 0644, 0) != 0) die("create " + name);
}

struct Dir {
  std::uint32_t parent;
  std::uint32_t depth;
  std::string name;
  std::uint32_t files = 0;
};

void build_tree(const std::string& top, std::uint64_t files, std::uint32_t dirs, std::uint32_t max_depth,
                std::uint64_t seed) {
  Rng rng{seed};
  // Directory 0 is the top. Every new directory hangs below a random existing
  // one that is not yet at the depth limit, which gives a few top-level
  // directories and most of the tree several levels down.
  std::vector<Dir> tree;
  tree.reserve(dirs + 1);
  tree.push_back({0, 0, top});
  std::vector<std::uint32_t> can_grow{0};
  for (std::uint32_t i = 1; i <= dirs; ++i) {
    std::uint32_t parent = can_grow[rng.below(can_grow.size())];
    std::uint32_t depth = tree[parent].depth + 1;
    // The index keeps sibling names unique; a few hidden directories are
    // mixed in, since the runs walk hidden entries too.
    std::string name = rng.below(200) == 0 ? "." : "";
    name += DIR_STEMS[rng.below(std::size(DIR_STEMS))];
    name += '_' + std::to_string(i);
    tree.push_back({parent, depth, std::move(name)});
    if (depth < max_depth) can_grow.push_back(i);
  }
  for (std::uint64_t f = 0; f < files; ++f) ++tree[rng.below(tree.size())].files;

  // Parents come before their children, so one pass can create everything;
  // each directory's descriptor is held only while its files are made.
  std::vector<std::string> paths(tree.size());
  paths[0] = top;
  make_dir(AT_FDCWD, top);
  std::uint64_t serial = 0;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (i > 0) {
      paths[i] = paths[tree[i].parent] + '/' + tree[i].name;
      make_dir(AT_FDCWD, paths[i]);
    }
    int fd = open_dir(AT_FDCWD, paths[i]);
    for (std::uint32_t k = 0; k < tree[i].files; ++k, ++serial) {
      std::string_view ext = pick_extension(rng);
      std::string name;
      if (ext.empty()) {
        name = PLAIN_NAMES[rng.below(std::size(PLAIN_NAMES))];
        name += '_' + std::to_string(serial);
      } else {
        if (rng.below(100) == 0) name += '.';  // dotfiles such as .eslintrc.js
        name += STEMS[rng.below(std::size(STEMS))];
        name += '_' + std::to_string(serial) + '.';
        name += ext;
      }
      make_file(fd, name);
    }
    ::close(fd);
  }
}

void build_flat(const std::string& top, std::uint64_t files) {
  make_dir(AT_FDCWD, top);
  int fd = open_dir(AT_FDCWD, top);
  Rng rng{42};
  for (std::uint64_t i = 0; i < files; ++i) {
    std::string name = std::string(STEMS[i % std::size(STEMS)]) + '_' + std::to_string(i) + '.';
    std::string_view ext = pick_extension(rng);
    name += ext.empty() ? std::string_view("txt") : ext;
    make_file(fd, name);
  }
  ::close(fd);
}

void build_chain(const std::string& top, std::uint32_t depth) {
  make_dir(AT_FDCWD, top);
  int fd = open_dir(AT_FDCWD, top);
  for (std::uint32_t i = 0; i < depth; ++i) {
    make_file(fd, "level" + std::to_string(i) + ".c");
    make_file(fd, "notes" + std::to_string(i) + ".md");
    make_dir(fd, "d");
    int next = open_dir(fd, "d");
    ::close(fd);
    fd = next;
  }
  ::close(fd);
}

std::uint64_t number(const char* text) {
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') {
    std::fprintf(stderr, "gen_corpus: not a number: %s\n", text);
    std::exit(2);
  }
  return value;
}

int usage() {
  std::fputs(
      "usage: gen_corpus tree DIR FILES DIRS MAX_DEPTH [SEED]\n"
      "       gen_corpus flat DIR FILES\n"
      "       gen_corpus chain DIR DEPTH\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view mode = argv[1];
  const std::string target = argv[2];
  const std::string partial = target + ".partial";
  std::error_code ec;
  if (std::filesystem::exists(target, ec)) {
    std::fprintf(stderr, "gen_corpus: %s already exists\n", target.c_str());
    return 1;
  }
  std::filesystem::remove_all(partial, ec);

  if (mode == "tree" && (argc == 6 || argc == 7)) {
    build_tree(partial, number(argv[3]), static_cast<std::uint32_t>(number(argv[4])),
               static_cast<std::uint32_t>(number(argv[5])), argc == 7 ? number(argv[6]) : 20261215);
  } else if (mode == "flat" && argc == 4) {
    build_flat(partial, number(argv[3]));
  } else if (mode == "chain" && argc == 4) {
    build_chain(partial, static_cast<std::uint32_t>(number(argv[3])));
  } else {
    return usage();
  }
  if (::rename(partial.c_str(), target.c_str()) != 0) die("rename " + partial);
  return 0;
}
