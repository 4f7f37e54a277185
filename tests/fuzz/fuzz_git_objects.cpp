// The object reader on damaged repositories: a loose object replaced by any
// bytes, or a loose object or the pack cut and overwritten at places. Every
// read ends (libFuzzer's -timeout catches one that does not), and says why
// it failed in the program's own words, or reads what the header promised.
//
// The input's first byte picks the damage:
//   0-3  the loose commit, top tree, subtree or blob is the rest of the input;
//   4-7  the same object, edited: a little-endian u16 length to keep (0xffff:
//        all), then (u16 offset, byte) triples written over it;
//   8    the pack of a second, packed repository, edited the same way.
#include <fcntl.h>
#include <git2.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "git/blob.h"
#include "git/discovery.h"
#include "git/libgit2.h"
#include "git/loose.h"
#include "git/repository.h"
#include "git/tree.h"

namespace {

namespace fs = std::filesystem;
using dirtally::GitObjectId;

// For building the fixture only: libgit2 returns a negative number on failure, and a broken setup
// has to stop the run before it can look like a finding about the reader.
void check(int status, const char* what) {
  if (status < 0) fuzz::fail(what, dirtally::libgit2_error_text());
}

std::string read_file(const std::string& path) {
  std::string content;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fuzz::fail("open", path);
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return content;
}

// Truncates the file in place, so an object that already exists must be writable; fixture() sees
// to that. A single write has to take all the bytes, or the run aborts.
void write_file(const std::string& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
    fuzz::fail("write", path);
  ::close(fd);
}

// Each damaged file's path is kept beside its undamaged bytes, so that an input can derive its
// damage from them and put them back afterwards.
struct Fixture {
  std::string loose_repo;
  std::string packed_repo;
  // Commit, top tree, subtree, blob: their files and their bytes.
  std::array<std::string, 4> loose_paths;
  std::array<std::string, 4> loose_bytes;
  std::string pack_path;
  std::string pack_bytes;
};

// A loose object lives in a directory named by the first two hex digits of its id, in a file named
// by the other 38.
std::string object_path(const std::string& repo, const git_oid& oid) {
  const std::string hex = dirtally::to_hex(dirtally::to_object_id(oid));
  return repo + "/.git/objects/" + hex.substr(0, 2) + "/" + hex.substr(2);
}

// A repository of one commit: s/a.c (long, so cuts fall anywhere) and b.c.
std::array<git_oid, 4> build_repo(const std::string& path) {
  git_repository* repo = nullptr;
  check(git_repository_init(&repo, path.c_str(), 0), "init");
  std::string numbers;
  // Gives 18 + 270 + 3600 + 5005 = 8893 bytes, well over the 16 byte limit used in the reads
  // below.
  for (int i = 1; i <= 2000; ++i) numbers += std::to_string(i) + "\n";
  git_oid blob, small, sub, top, commit;
  check(git_blob_create_from_buffer(&blob, repo, numbers.data(), numbers.size()), "blob");
  check(git_blob_create_from_buffer(&small, repo, "int x;\n", 7), "blob");
  git_treebuilder* builder = nullptr;
  check(git_treebuilder_new(&builder, repo, nullptr), "tree");
  check(git_treebuilder_insert(nullptr, builder, "a.c", &blob, GIT_FILEMODE_BLOB), "tree");
  // The subtree is written first because the top tree's entry for it needs its id.
  check(git_treebuilder_write(&sub, builder), "tree");
  // Without this the top tree would also hold a.c, since the same builder is used again.
  git_treebuilder_clear(builder);
  check(git_treebuilder_insert(nullptr, builder, "b.c", &small, GIT_FILEMODE_BLOB), "tree");
  check(git_treebuilder_insert(nullptr, builder, "s", &sub, GIT_FILEMODE_TREE), "tree");
  check(git_treebuilder_write(&top, builder), "tree");
  git_treebuilder_free(builder);
  git_signature* who = nullptr;
  // A fixed name and time give the commit the same id in both repositories. fixture() relies on
  // this when it uses the ids of the loose one to pack and prune the other.
  check(git_signature_new(&who, "t", "t@t", 1700000000, 0), "signature");
  git_tree* tree = nullptr;
  check(git_tree_lookup(&tree, repo, &top), "tree");
  check(git_commit_create_v(&commit, repo, "HEAD", who, who, nullptr, "one", tree, 0), "commit");
  git_tree_free(tree);
  git_signature_free(who);
  git_repository_free(repo);
  // The order matches loose_paths and loose_bytes, and so the choice numbers of the input. The
  // blob of b.c is not among them and is never damaged.
  return {commit, top, sub, blob};
}

const Fixture& fixture() {
  // Built once, on the first call, and shared by all later inputs of the process.
  static const Fixture made = [] {
    if (!dirtally::ensure_libgit2()) fuzz::fail("libgit2");
    char pattern[] = "/tmp/dirtally-fuzz-objects-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) fuzz::fail("mkdtemp");
    Fixture f;
    f.loose_repo = std::string(pattern) + "/loose";
    f.packed_repo = std::string(pattern) + "/packed";
    const auto ids = build_repo(f.loose_repo);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      f.loose_paths[i] = object_path(f.loose_repo, ids[i]);
      f.loose_bytes[i] = read_file(f.loose_paths[i]);
    }
    build_repo(f.packed_repo);
    git_repository* repo = nullptr;
    check(git_repository_open(&repo, f.packed_repo.c_str()), "open");
    git_packbuilder* packer = nullptr;
    check(git_packbuilder_new(&packer, repo), "pack");
    // Adds the commit together with the trees and blobs it reaches.
    check(git_packbuilder_insert_commit(packer, &ids[0]), "pack");
    const std::string pack_dir = f.packed_repo + "/.git/objects/pack";
    check(git_packbuilder_write(packer, pack_dir.c_str(), 0, nullptr, nullptr), "pack");
    git_packbuilder_free(packer);
    git_repository_free(repo);
    // With the loose copies gone, these four objects can only be read from the pack.
    for (const auto& id : ids) fs::remove(object_path(f.packed_repo, id));
    // libgit2 picks the pack's file name, so it is looked up by extension.
    for (const auto& entry : fs::directory_iterator(pack_dir))
      if (entry.path().extension() == ".pack") f.pack_path = entry.path().string();
    f.pack_bytes = read_file(f.pack_path);
    // git writes objects read-only; the fuzzer writes over them.
    for (const std::string& path : f.loose_paths) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(f.pack_path, fs::perms::owner_write, fs::perm_options::add);
    return f;
  }();
  return made;
}

// The original cut to the input's length and written over at its offsets.
std::string edited(const std::string& original, std::string_view edits) {
  // Too short to hold a length: nothing is edited.
  if (edits.size() < 2 || original.empty()) return original;
  // Bytes 0x10 0x00 keep 16 bytes. A length beyond the end keeps everything, as substr stops
  // there.
  const std::size_t keep = static_cast<unsigned char>(edits[0]) | static_cast<unsigned char>(edits[1]) << 8;
  std::string out = original.substr(0, keep == 0xffff ? original.size() : keep);
  // An incomplete triple at the end is ignored. The test for an empty result guards the modulo
  // below against zero.
  for (std::size_t i = 2; i + 3 <= edits.size() && !out.empty(); i += 3) {
    // Offsets wrap around, so each triple hits something: offset 20 in 16 kept bytes writes byte
    // 4.
    const std::size_t at = (static_cast<unsigned char>(edits[i]) | static_cast<unsigned char>(edits[i + 1]) << 8);
    out[at % out.size()] = edits[i + 2];
  }
  return out;
}

// Only the start is compared, as the rest of a message varies with the object or revision.
bool our_message(const std::string& message) {
  for (std::string_view form : {"corrupt object ", "no such object ", "not a commit: ", "unknown revision: "})
    if (message.starts_with(form)) return true;
  return false;
}

// Reads every object the commit reaches, as --rev --lines and detection do.
void walk(const dirtally::GitRepository& repo, const dirtally::GitTree& tree, int depth) {
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const dirtally::GitTreeEntry entry = tree.entry(i);
    if (entry.mode == dirtally::GIT_MODE_TREE) {
      auto sub = dirtally::lookup_git_tree(repo, entry.id);
      if (!sub) {
        fuzz::require(our_message(dirtally::describe(sub.error(), "s in HEAD")), "tree failure", sub.error().detail);
      } else if (depth < 4) {
        // A replaced tree can name any id, even its own, so the depth limit is what ends the
        // descent.
        walk(repo, *sub, depth + 1);
      }
      continue;
    }
    for (const std::size_t limit : {std::size_t{16}, SIZE_MAX}) {
      auto blob = dirtally::read_git_blob(repo, entry.id, limit);
      // A blob that cannot be read is an accepted outcome; only successful reads have sizes to
      // compare.
      if (!blob) continue;
      fuzz::require(blob->content().size() <= blob->size(), "no more content than the blob's size");
      if (limit == SIZE_MAX) fuzz::require(blob->content().size() == blob->size(), "a whole read is whole");
    }
  }
}

// Reads the given loose objects directly first, since the walk through HEAD may stop early at a
// damaged commit or tree and never reach the others.
void read_through_the_program(const std::string& root, const std::string& objects_dir,
                              const std::vector<GitObjectId>& loose) {
  for (const GitObjectId& id : loose) {
    for (const std::size_t limit : {std::size_t{0}, std::size_t{16}, SIZE_MAX}) {
      auto object = dirtally::read_loose_object(objects_dir, id, limit);
      if (!object) {
        // The files are overwritten but never removed, so a failure must not be reported as a
        // missing object.
        fuzz::require(!object.error().missing && !object.error().detail.empty(), "a failure says why");
        continue;
      }
      // With size 8893, the limits 0, 16 and SIZE_MAX must keep 0, 16 and 8893 bytes.
      fuzz::require(object->content.size() == std::min<std::uint64_t>(object->size, limit), "keeps what it says");
    }
  }
  auto location = dirtally::discover_git_repository(root);
  // The damage touches objects only, so finding and opening the repository must still work; a
  // failure here aborts.
  if (!location || !*location) fuzz::fail("discover", root);
  auto repo = dirtally::open_git_repository(**location);
  if (!repo) fuzz::fail("open", repo.error());
  auto commit = dirtally::resolve_git_revision(*repo, "HEAD");
  if (!commit) {
    fuzz::require(our_message(commit.error()) || commit.error().starts_with("failed to resolve HEAD: "),
                  "revision failure", commit.error());
    return;
  }
  auto top = dirtally::root_tree(*repo, *commit);
  if (!top) {
    fuzz::require(our_message(top.error()), "top tree failure", top.error());
    return;
  }
  walk(*repo, *top, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Fixture& f = fixture();
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A first byte of 14 gives choice 5, which is object 1, the top tree, in its edited form; a byte
  // of 10 gives choice 1 and replaces that tree outright.
  const unsigned choice = data[0] % 9;
  if (choice == 8) {
    write_file(f.pack_path, edited(f.pack_bytes, rest));
    // No loose ids are passed: the packed repository is read through its commit alone.
    read_through_the_program(f.packed_repo, f.packed_repo + "/.git/objects", {});
    // Restores the pack, or the next input would start from this one's damage. A failed property
    // aborts before this, but a new process builds a new fixture.
    write_file(f.pack_path, f.pack_bytes);
    return 0;
  }
  const std::size_t which = choice % 4;
  write_file(f.loose_paths[which], choice < 4 ? std::string(rest) : edited(f.loose_bytes[which], rest));
  std::vector<GitObjectId> ids;
  for (const std::string& path : f.loose_paths) {
    // Undoes object_path: the directory's two digits and the file's 38 make the id again.
    const std::string hex = fs::path(path).parent_path().filename().string() + fs::path(path).filename().string();
    git_oid oid;
    if (git_oid_fromstrn(&oid, hex.data(), hex.size()) == 0) ids.push_back(dirtally::to_object_id(oid));
  }
  read_through_the_program(f.loose_repo, f.loose_repo + "/.git/objects", ids);
  write_file(f.loose_paths[which], f.loose_bytes[which]);
  return 0;
}
