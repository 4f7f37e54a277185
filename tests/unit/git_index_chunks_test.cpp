// A large index is read in chunks on the pool; whatever the chunks' size,
// that must give what reading the file front to back gives: the same
// paths, kinds, modes, stat data, trees and plainness, or the same failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "git/index.h"
#include "git/object_id.h"
#include "git_scratch.h"

namespace dirtally::git_test {
namespace {

constexpr IndexReading FRONT_TO_BACK{UINT64_MAX};

IndexReading in_chunks(std::size_t bytes, bool* joined) { return IndexReading{0, bytes, joined}; }

// One entry as the walk can see it: its kind, and with more than the paths
// its mode and stat data.
std::string entry_line(const TrackedPaths& paths, std::size_t i) {
  const std::string path(paths.path(i));
  std::string line = path + (paths.is_gitlink(i) ? " gitlink" : " file");
  TrackedRange range = paths.root();
  std::size_t start = 0;
  for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    range = range.sub_range(std::string_view(path).substr(start, slash - start));
  }
  if (const auto file = range.tracked_file(std::string_view(path).substr(start))) {
    line += " " + std::to_string(file->mode);
    if (const IndexEntryStat* stat = file->stat) {
      for (const std::uint32_t field : {stat->ctime_sec, stat->ctime_nsec, stat->mtime_sec, stat->mtime_nsec, stat->ino,
                                        stat->mode, stat->uid, stat->gid, stat->size}) {
        line += " " + std::to_string(field);
      }
      line += stat->trusted ? " trusted" : " untrusted";
      // A file as the entry recorded it, which only the racy rule (the
      // index's own time) may doubt.
      struct stat st {};
      st.st_mode = S_IFREG;
      st.st_size = stat->size;
      st.st_ino = stat->ino;
      st.st_uid = stat->uid;
      st.st_gid = stat->gid;
      st.st_mtim = {stat->mtime_sec, stat->mtime_nsec};
      st.st_ctim = {stat->ctime_sec, stat->ctime_nsec};
      line += paths.unchanged(*stat, st) ? " unchanged" : " maybe changed";
    }
  }
  return line;
}

// Everything a reading yields, as text to compare.
std::string described(const std::expected<TrackedPaths, std::string>& read) {
  if (!read) return "failure: " + read.error() + "\n";
  std::string text = read->plain() ? "plain\n" : "not plain\n";
  std::set<std::string> dirs = {""};
  for (std::size_t i = 0; i < read->size(); ++i) {
    text += entry_line(*read, i) + "\n";
    const std::string_view path = read->path(i);
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
      dirs.emplace(path.substr(0, slash));
    }
  }
  const IndexTrees trees = read->trees();
  for (const std::string& dir : dirs) {
    if (const IndexTree* tree = trees.find(dir)) {
      text += "tree " + dir + " " + to_hex(tree->id) + " " + std::to_string(tree->entries) + "\n";
    }
  }
  return text;
}

// Chunks from a few bytes, so that most hold no entry's start, to more
// than the whole file.
constexpr std::size_t CHUNK_SIZES[] = {16, 72, 200, 1000, 4096, 65536, std::size_t{1} << 30};

constexpr IndexDetail DETAILS[] = {IndexDetail::Paths, IndexDetail::Modes, IndexDetail::Stats};

// Reads path both ways at every chunk size and detail; joined says whether
// the chunks are expected to join up.
void expect_same_both_ways(const std::string& path, bool joined, const std::string& what) {
  for (const IndexDetail detail : DETAILS) {
    const std::string expected = described(read_git_index(path, detail, FRONT_TO_BACK));
    for (const std::size_t bytes : CHUNK_SIZES) {
      bool chunks_joined = false;
      const std::string read = described(read_git_index(path, detail, in_chunks(bytes, &chunks_joined)));
      const std::string context =
          what + ", detail " + std::to_string(static_cast<int>(detail)) + ", chunks of " + std::to_string(bytes);
      EXPECT_EQ(read, expected) << context;
      EXPECT_EQ(chunks_joined, joined) << context;
    }
  }
}

// An index of about 1,600 entries: files git added from the work tree (with
// real stat data), and entries given as index info: paths of every length
// from 1 to 300 bytes, two longer than the 12 bits of length the flags hold
// (as long as a chunk's reading past its end allows),
// links, executables and submodules; then its trees written.
fs::path large_repo(const ScratchDir& scratch) {
  const fs::path repo = scratch / "repo";
  init_repo(repo);
  for (int i = 0; i < 40; ++i) write_file(repo / ("work/file" + std::to_string(i) + ".c"), std::to_string(i));
  write_file(repo / "work/empty", "");
  // Written long before the index, so that git's stat data vouches for them.
  for (const auto& file : fs::directory_iterator(repo / "work")) {
    fs::last_write_time(file.path(), fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  }
  git(repo, {"add", "-A"});
  const std::string blob = git_line(repo, {"hash-object", "-w", "--stdin"});
  std::string info;
  const auto add = [&](const char* mode, const std::string& path) {
    info += std::string(mode) + " " + blob + "\t" + path + "\n";
  };
  for (int length = 1; length <= 300; ++length) {
    add("100644", "sized/" + std::string(static_cast<std::size_t>(length), static_cast<char>('a' + length % 26)));
  }
  for (int i = 0; i < 1200; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "tree/d%02d/sub%d/f%05d.txt", i % 37, i % 3, i);
    add(i % 97 == 0 ? "100755" : i % 89 == 0 ? "120000" : "100644", name);
  }
  add("160000", "tree/d05/module");
  add("160000", "z-module");
  add("100644", "long/" + std::string(4090, 'x'));
  add("100644", "long/" + std::string(4091, 'y'));
  git(repo, {"update-index", "--index-info"}, info);
  git(repo, {"write-tree"});
  return repo;
}

TEST(GitIndexChunks, ReadAsFrontToBack) {
  ScratchDir scratch;
  const fs::path repo = large_repo(scratch);
  const std::string index = (repo / ".git/index").string();
  git(repo, {"update-index", "--index-version", "2"});
  expect_same_both_ways(index, true, "version 2");
  // Extended flags: an entry to be added and one not checked out.
  write_file(repo / "work/new.c", "new");
  git(repo, {"add", "-N", "work/new.c"});
  git(repo, {"update-index", "--skip-worktree", "work/file3.c"});
  git(repo, {"update-index", "--index-version", "3"});
  expect_same_both_ways(index, true, "version 3");
}

// A conflict's stages hold one path more than once: the reader that goes
// front to back takes it once, and the chunks leave it to that reader.
TEST(GitIndexChunks, ConflictsAreReadFrontToBack) {
  ScratchDir scratch;
  const fs::path repo = large_repo(scratch);
  std::string blob = git(repo, {"hash-object", "-w", "--stdin"}, "other");
  blob.pop_back();
  git(repo, {"update-index", "--index-info"},
      "0 " + std::string(40, '0') + "\ttree/d01/sub1/f00001.txt\n100644 " + blob + " 2\ttree/d01/sub1/f00001.txt\n" +
          "100644 " + blob + " 3\ttree/d01/sub1/f00001.txt\n");
  ASSERT_NE(git(repo, {"ls-files", "--unmerged"}), "");
  expect_same_both_ways((repo / ".git/index").string(), false, "conflict");
}

// Damage anywhere reads the same both ways: the same failure, or the same
// entries where the damage leaves them readable.
TEST(GitIndexChunks, DamageReadsAsFrontToBack) {
  ScratchDir scratch;
  const fs::path repo = large_repo(scratch);
  git(repo, {"update-index", "--index-version", "2"});
  const std::string good = read_file(repo / ".git/index");
  const std::string path = (scratch / "damaged").string();
  const auto check = [&](const std::string& bytes, const std::string& what) {
    write_file(path, bytes);
    for (const IndexDetail detail : {IndexDetail::Paths, IndexDetail::Stats}) {
      const std::string expected = described(read_git_index(path, detail, FRONT_TO_BACK));
      for (const std::size_t chunk : {std::size_t{200}, std::size_t{4096}}) {
        EXPECT_EQ(described(read_git_index(path, detail, in_chunks(chunk, nullptr))), expected)
            << what << ", chunks of " << chunk;
      }
    }
  };
  for (std::size_t at = 0; at < good.size(); at += 9973) check(good.substr(0, at), "cut at " + std::to_string(at));
  for (std::size_t at = 8; at < good.size(); at += 4001) {
    for (const char byte : {'\0', '\xff'}) {
      std::string bytes = good;
      bytes[at] = byte;
      check(bytes, "byte " + std::to_string(at) + " set to " + std::to_string(static_cast<unsigned char>(byte)));
    }
  }
  // Two neighbours swapped: the order is broken within a chunk or between two.
  const std::size_t first = good.find("f00500.txt"), second = good.find("f00501.txt");
  ASSERT_NE(first, std::string::npos);
  std::string swapped = good;
  swapped.replace(first, 10, "f00501.txt").replace(second, 10, "f00500.txt");
  check(swapped, "swapped");
}

void append_be32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// A version 2 index of files with the given paths and object names (20
// bytes each), their stat data zero.
std::string index_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out("DIRC", 4);
  append_be32(out, 2);
  append_be32(out, static_cast<std::uint32_t>(entries.size()));
  for (const auto& [path, id] : entries) {
    std::string entry(24, '\0');
    append_be32(entry, 0100644);
    entry.append(12, '\0');
    entry += id;
    entry += static_cast<char>(path.size() >> 8);
    entry += static_cast<char>(path.size() & 0xff);
    entry += path;
    entry.resize((62 + path.size() + 8) & ~std::size_t{7}, '\0');
    out += entry;
  }
  return out + std::string(20, '\0');
}

// An entry's object name and path can spell another entry 16 bytes in: a
// mode, flags giving a length of 33, and that many bytes of path before the
// real path's NUL. A chunk starting 8 bytes into the real entry takes that
// for its first entry; the join must not, since the chunk before ended
// elsewhere.
TEST(GitIndexChunks, AStartThatOnlySeemsOneIsNotTrusted) {
  ScratchDir scratch;
  const std::string id = std::string("\0\0\x81\xa4", 4) + std::string(16, '\x11');
  // Bytes 14 and 15 of the path are the other entry's flags: "0!" is 0x3021.
  const std::string spelled = "b-" + std::string(12, 'c') + "0!" + std::string(33, 'd');
  ASSERT_EQ(spelled.size(), 49u);
  const std::string bytes =
      index_of({{"a-" + std::string(38, 'a'), std::string(20, '\x22')}, {spelled, id}, {"c", std::string(20, '\x33')}});
  const std::string path = (scratch / "index").string();
  write_file(path, bytes);
  // The first entry takes 104 bytes from offset 12, so chunks of 112 bytes
  // put the second chunk's start 8 bytes into the second entry.
  bool joined = true;
  const auto chunked = read_git_index(path, IndexDetail::Paths, in_chunks(112, &joined));
  EXPECT_FALSE(joined);
  EXPECT_EQ(described(chunked), described(read_git_index(path, IndexDetail::Paths, FRONT_TO_BACK)));
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->size(), 3u);
}

}  // namespace
}  // namespace dirtally::git_test
