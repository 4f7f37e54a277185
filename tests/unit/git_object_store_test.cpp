// The object reader (git/object_store.h, git/blob_batch.h) against git
// itself: every object of scratch repositories, packed with deltas of both
// kinds, loose, and borrowed through an alternate, reads as `git cat-file
// --batch` prints it, whole, in part, and from many threads at once.
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include "git/blob_batch.h"
#include "git/object_store.h"
#include "git_scratch.h"

namespace dirtally::git_test {
namespace {

// An object as git prints it, the expected side of each comparison. The size from git's header
// line isn't kept: content is cut to exactly that many bytes, so content.size() serves as the
// expected size.
struct GitObject {
  GitObjectId id;
  std::string type;
  std::string content;
};

// Takes two hex digits per byte, so "0123…" gives bytes 0x01, 0x23 and so on. Needs at least 40
// digits: with fewer, substr or stoi throws and the calling test fails.
GitObjectId parse_id(std::string_view hex) {
  GitObjectId id;
  for (std::size_t i = 0; i < 20; ++i)
    id.bytes[i] = static_cast<unsigned char>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return id;
}

// Every object git sees from repo (its alternates' too), as cat-file prints it.
std::vector<GitObject> all_objects(const fs::path& repo) {
  const std::string out = git(repo, {"cat-file", "--batch-all-objects", "--batch"});
  std::vector<GitObject> objects;
  // Each record is a header line "id type size", then size bytes of content and a newline. Content
  // may itself hold newlines and NULs, so its end is found by counting, not by searching. For an
  // 8-byte blob at pos 0 the header takes 47 characters, eol is 47, content covers 48 to 55, and
  // the next record starts at 57.
  for (std::size_t pos = 0; pos < out.size();) {
    const std::size_t eol = out.find('\n', pos);
    std::istringstream line(out.substr(pos, eol - pos));
    std::string hex;
    GitObject object;
    std::size_t size = 0;
    line >> hex >> object.type >> size;
    object.id = parse_id(hex);
    object.content = out.substr(eol + 1, size);
    objects.push_back(std::move(object));
    pos = eol + 1 + size + 1;
  }
  return objects;
}

// Text of which each version changes a few more lines of the last: git
// stores most versions as deltas of the next, in long chains.
std::string version_text(int version, int lines) {
  // The seed is fixed, so every version starts from the same lines and replays the same edits:
  // version v is version v - 1 plus one more round. With a seed that depended on the version, the
  // texts would share almost nothing and git would find no deltas between them.
  std::mt19937 random(7);
  std::vector<std::string> text;
  for (int i = 0; i < lines; ++i) text.push_back("line " + std::to_string(i) + " " + std::to_string(random()) + "\n");
  for (int v = 0; v < version; ++v) {
    // Edits per round grow with the text: 31 for 6000 lines, 2 for 300, 1 for 40. A later edit may
    // hit a line that was already changed.
    for (int k = 0; k < 1 + lines / 200; ++k) {
      text[random() % text.size()] = "changed in " + std::to_string(v) + " " + std::to_string(random()) + "\n";
    }
  }
  std::string joined;
  for (const auto& line : text) joined += line;
  return joined;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// base: commits packed with offset deltas (deep chains), then more packed
// with reference deltas in a second pack, then a few left loose. borrower:
// a clone sharing base's objects through objects/info/alternates, with
// objects of its own, packed and loose.
class GitObjectStoreTest : public testing::Test {
 protected:
  // Builds the repositories once for the whole suite; the tests only read them. The order of
  // commits and repacks decides which objects end up in which pack and which stay loose, so a step
  // moved here changes what the tests cover.
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir;
    const fs::path base = scratch_->path() / "base";
    init_repo(base);
    write_file(base / "empty", "");
    // The length is given because the text starts with a NUL: without it the string would be
    // empty. The trailing NUL counts as the eighth byte.
    write_file(base / "binary", std::string("\0\x01\xff nul\0", 8));
    write_file(base / "noise.bin", random_bytes(200'000, 1));
    for (int v = 0; v < 30; ++v) {
      write_file(base / "src/long.c", version_text(v, 6000));  // ~150 KB: more than a 128 KiB prefix
      write_file(base / "src/short.h", version_text(v, 40));
      // Four files take turns, so each one is rewritten every fourth commit and jumps 12 rounds of
      // edits: docs/v0.txt holds version 0, then 12, then 24.
      write_file(base / ("docs/v" + std::to_string(v % 4) + ".txt"), version_text(v * 3, 300));
      commit_all(base, "version " + std::to_string(v));
    }
    git(base, {"tag", "-a", "-m", "release", "v1"});
    // Puts everything so far into a single pack and computes its deltas afresh, allowing chains of
    // up to 50.
    git(base, {"repack", "-adfq", "--depth=50", "--window=50"});
    for (int v = 30; v < 40; ++v) {
      write_file(base / "src/long.c", version_text(v, 6000));
      write_file(base / "src/short.h", version_text(v, 40));
      commit_all(base, "version " + std::to_string(v));
    }
    // Without -a only the loose objects, those of versions 30 to 39, go into a new pack, and the
    // first pack stays. That gives base its two packs; adding -a would merge them and lose the mix
    // of delta kinds.
    git(base, {"-c", "pack.useDeltaBaseOffset=false", "repack", "-dq"});
    // Nothing repacks base after these commits, so their objects stay loose.
    for (int v = 40; v < 43; ++v) {
      write_file(base / "src/short.h", version_text(v, 40));
      commit_all(base, "loose " + std::to_string(v));
    }
    const fs::path borrower = scratch_->path() / "borrower";
    git(scratch_->path(), {"clone", "-q", "--shared", base.string(), borrower.string()});
    git(borrower, {"config", "user.name", "dirtally tests"});
    git(borrower, {"config", "user.email", "tests@dirtally.invalid"});
    for (int v = 50; v < 55; ++v) {
      write_file(borrower / "src/long.c", version_text(v, 6000));
      write_file(borrower / "own.txt", "borrower's own " + std::to_string(v) + "\n");
      commit_all(borrower, "own " + std::to_string(v));
    }
    // The -l leaves out objects borrowed from base, so the new pack holds only the borrower's own.
    // Without it base's objects could be copied in, and fewer reads would go through the
    // alternate.
    git(borrower, {"repack", "-dlq"});
    write_file(borrower / "last.txt", "loose in the borrower\n");
    commit_all(borrower, "last");
    // base's objects in one pack whose index gives every offset past the
    // first kilobyte through its table of 64-bit offsets.
    const fs::path wide = repo("wide");
    // With --no-local the objects travel through git's transport instead of being copied or
    // hard-linked as files, so wide shares no pack file with base.
    git(scratch_->path(), {"clone", "-q", "--no-local", base.string(), wide.string()});
    git(wide, {"repack", "-adq"});
    for (const auto& entry : fs::directory_iterator(wide / ".git/objects/pack")) {
      if (entry.path().extension() != ".pack") continue;
      fs::path idx = entry.path();
      idx.replace_extension(".idx");
      fs::remove(idx);
      git(wide, {"index-pack", "--index-version=2,0x400", entry.path().string()});
    }
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }

  static fs::path repo(const std::string& name) { return scratch_->path() / name; }

  // Turns a failed open into an exception, which fails the test with the store's message. Tests
  // keep the returned store in a variable that outlives the readers made from it.
  static GitObjectStore open_store(const std::string& name) {
    auto store = open_git_object_store((repo(name) / ".git/objects").string());
    if (!store) throw std::runtime_error(store.error());
    return std::move(*store);
  }

  static ScratchDir* scratch_;
};

ScratchDir* GitObjectStoreTest::scratch_ = nullptr;

// Checks the fixture rather than the reader: if git packed things differently, the other tests
// could still pass while no longer covering deep deltas, loose objects, alternates or 64-bit
// offsets.
TEST_F(GitObjectStoreTest, TheRepositoriesHoldWhatTheTestsNeed) {
  const GitObjectStore base = open_store("base");
  ASSERT_EQ(base.packs().size(), 2u);
  std::string chains;
  for (const GitPack& pack : base.packs()) {
    // Dropping the last 5 characters removes ".pack", so the index next to the pack is named.
    chains += git(repo("base"), {"verify-pack", "-v", pack.path.substr(0, pack.path.size() - 5) + ".idx"});
  }
  EXPECT_NE(chains.find("chain length = 10"), std::string::npos) << "deep delta chains";
  EXPECT_FALSE(git(repo("base"), {"count-objects"}).starts_with("0 ")) << "loose objects";
  EXPECT_EQ(open_store("borrower").object_dirs().size(), 2u);
  const GitObjectStore wide = open_store("wide");
  ASSERT_EQ(wide.packs().size(), 1u);
  const std::string idx = read_file(wide.packs()[0].path.substr(0, wide.packs()[0].path.size() - 5) + ".idx");
  const std::size_t count = wide.packs()[0].index.count();
  // A version 2 index has 8 bytes of header, 1024 of fan-out table, 28 per object (id, checksum,
  // 32-bit offset) and 40 of trailing hashes. Whatever exceeds that is 64-bit offsets of 8 bytes
  // each, so this asks for more than 100 of them. With 300 objects the file must be larger than
  // 9472 + 800 = 10272 bytes.
  EXPECT_GT(idx.size(), 8 + 1024 + count * 28 + 40 + 8 * 100) << "64-bit offsets";
}

TEST_F(GitObjectStoreTest, EveryObjectReadsAsGitPrintsIt) {
  for (const std::string name : {"base", "borrower", "wide"}) {
    const GitObjectStore store = open_store(name);
    GitObjectReader reader(store);
    // A cache of one byte keeps no base: every delta resolves from its chain's end.
    GitObjectReader uncached(store, 1);
    const std::vector<GitObject> objects = all_objects(repo(name));
    // Keeps the loop below from passing on a nearly empty list.
    ASSERT_GT(objects.size(), 150u);
    for (const GitObject& object : objects) {
      SCOPED_TRACE(name + " " + to_hex(object.id) + " " + object.type);
      auto header = reader.read_header(object.id);
      ASSERT_TRUE(header) << header.error();
      EXPECT_EQ(git_object_type_name(header->type), object.type);
      EXPECT_EQ(header->size, object.content.size());
      for (GitObjectReader* r : {&reader, &uncached}) {
        auto whole = r->read(object.id);
        ASSERT_TRUE(whole) << whole.error();
        EXPECT_EQ(git_object_type_name(whole->type), object.type);
        EXPECT_EQ(whole->size, object.content.size());
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two contents of up to
        // 200,000 bytes; the trace names the object.
        EXPECT_TRUE(whole->data == object.content);
      }
      // A limit cuts the data but not the reported size. Objects shorter than the limit come back
      // whole, as substr clamps in the same way: the 8-byte blob read with limit 100 gives all 8
      // bytes.
      for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{128} << 10}) {
        auto part = reader.read(object.id, limit);
        ASSERT_TRUE(part) << part.error();
        EXPECT_EQ(part->size, object.content.size());
        EXPECT_TRUE(part->data == std::string_view(object.content).substr(0, limit)) << limit;
      }
    }
  }
}

TEST_F(GitObjectStoreTest, UnknownObjectsAreNamed) {
  const GitObjectStore store = open_store("borrower");
  GitObjectReader reader(store);
  const GitObjectId id = parse_id("0123456789abcdef0123456789abcdef01234567");
  EXPECT_EQ(reader.read(id).error(), "failed to read 0123456789abcdef0123456789abcdef01234567: no such object");
  EXPECT_EQ(reader.read_header(id).error(), "failed to read 0123456789abcdef0123456789abcdef01234567: no such object");
  auto missing = open_git_object_store((scratch_->path() / "nowhere").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "failed to read " + (scratch_->path() / "nowhere").string() + ": not a directory");
}

// Many threads at once over every blob, each blob twice, whole and in part:
// each read equals git's. The ThreadSanitizer stage runs this.
TEST_F(GitObjectStoreTest, BlobsReadInParallelAsGitPrintsThem) {
  const GitObjectStore store = open_store("borrower");
  std::vector<GitObject> blobs;
  std::vector<GitObjectId> ids;
  for (GitObject& object : all_objects(repo("borrower"))) {
    if (object.type == "blob") blobs.push_back(std::move(object));
  }
  // The list is repeated end to end, so ids[i] belongs to blobs[i % blobs.size()]: with 5 blobs,
  // index 7 is blob 2.
  for (int twice = 0; twice < 2; ++twice) {
    for (const GitObject& blob : blobs) ids.push_back(blob.id);
  }
  for (const std::size_t limit : {SIZE_MAX, std::size_t{128} << 10}) {
    // Each callback writes only to the slots of its own index, so no lock is needed. That holds as
    // long as the elements are separate objects, which vector<bool> would not give.
    std::vector<std::string> read(ids.size());
    std::vector<int> calls(ids.size());
    // At most 8 threads work in the arena, the calling one included.
    tbb::task_arena arena(8);
    arena.execute([&] {
      read_git_blobs(store, ids, limit, [&](std::size_t i, std::expected<GitBlobContent, std::string>&& blob) {
        ++calls[i];
        if (!blob) {
          // The error goes where the content would be, so the comparison after the run fails and
          // prints the message.
          read[i] = "error: " + blob.error();
          return;
        }
        read[i] = blob->data;
        EXPECT_EQ(blob->size, blobs[i % blobs.size()].content.size());
      });
    });
    // The results are read without synchronization, so this relies on read_git_blobs returning
    // only after its last callback. A count of 1 shows that no index was skipped or delivered
    // twice.
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(calls[i], 1);
      EXPECT_TRUE(read[i] == std::string_view(blobs[i % blobs.size()].content).substr(0, limit))
          << to_hex(ids[i]) << " " << read[i].substr(0, 100);
    }
  }
}

TEST_F(GitObjectStoreTest, OnlyBlobsReadAsBlobs) {
  const GitObjectStore store = open_store("base");
  const GitObjectId tree = parse_id(git_line(repo("base"), {"rev-parse", "HEAD^{tree}"}));
  const GitObjectId unknown = parse_id("0123456789abcdef0123456789abcdef01234567");
  std::vector<GitObjectId> ids = {tree, unknown};
  std::mutex mutex;
  std::map<std::size_t, std::string> errors;
  read_git_blobs(store, ids, SIZE_MAX, [&](std::size_t i, std::expected<GitBlobContent, std::string>&& blob) {
    // Unlike the preallocated vectors of the parallel test, a map changes its shared structure on
    // insertion, so callbacks for different indexes still need the lock.
    std::lock_guard lock(mutex);
    errors[i] = blob ? "read" : blob.error();
  });
  EXPECT_EQ(errors[0], "failed to read " + to_hex(tree) + ": not a blob");
  EXPECT_EQ(errors[1], "failed to read 0123456789abcdef0123456789abcdef01234567: no such object");
}

}  // namespace
}  // namespace dirtally::git_test
