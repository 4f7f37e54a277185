// The object reader on any pack, pack index and loose object: it reads them
// or says why, in bounded time, and what it reads holds together: a header
// read agrees with the whole object, and a part read is the whole's start.
//
// Input: a pack index, a pack and a loose object, each but the last after
// its length as 4 bytes, little-endian (tests/fuzz/corpus/fuzz_object_store
// has a small repository's files so laid out).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "git/object_store.h"

namespace {

// The loose object is filed under this id.
constexpr std::string_view LOOSE_HEX = "42aa0000000000000000000000000000000000aa";

std::string_view take(std::string_view& data) {
  if (data.size() < 4) {
    const std::string_view rest = data;
    data = {};
    return rest;
  }
  std::uint32_t n;
  std::memcpy(&n, data.data(), 4);
  data.remove_prefix(4);
  const std::string_view piece = data.substr(0, n);
  data.remove_prefix(piece.size());
  return piece;
}

void put(const std::string& path, std::string_view bytes) {
  ::unlink(path.c_str());
  if (bytes.empty()) return;  // no file at all: a missing pack or object
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    fuzz::fail("cannot write", path);
  }
}

const std::string& objects_dir() {
  static const std::string dir = [] {
    char name[] = "/tmp/fuzz-git-objects-XXXXXX";
    if (::mkdtemp(name) == nullptr) fuzz::fail("mkdtemp");
    const std::string objects = std::string(name) + "/objects";
    ::mkdir(objects.c_str(), 0700);
    ::mkdir((objects + "/pack").c_str(), 0700);
    ::mkdir((objects + "/" + std::string(LOOSE_HEX.substr(0, 2))).c_str(), 0700);
    return objects;
  }();
  return dir;
}

dirtally::GitObjectId id_of(std::string_view hex) {
  dirtally::GitObjectId id;
  for (std::size_t i = 0; i < 20; ++i)
    id.bytes[i] = static_cast<unsigned char>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return id;
}

void check(dirtally::GitObjectReader& reader, const dirtally::GitObjectId& id) {
  const std::string prefix = "failed to read " + dirtally::to_hex(id) + ": ";
  const auto header = reader.read_header(id);
  if (!header) fuzz::require(header.error().starts_with(prefix), "header failures name the object", header.error());
  const auto part = reader.read(id, 7);
  std::string start;
  if (part) {
    fuzz::require(part->data.size() == std::min<std::uint64_t>(7, part->size), "a part is as long as asked");
    start = part->data;
  } else {
    fuzz::require(part.error().starts_with(prefix), "failures name the object", part.error());
  }
  const auto whole = reader.read(id);
  if (!whole) {
    fuzz::require(whole.error().starts_with(prefix), "failures name the object", whole.error());
    return;
  }
  fuzz::require(whole->data.size() == whole->size, "a whole read is as long as its size");
  if (header) {
    fuzz::require(header->type == whole->type && header->size == whole->size, "the header agrees with the object");
  }
  if (part) fuzz::require(whole->data.substr(0, start.size()) == start, "a part is the whole's start");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view data(reinterpret_cast<const char*>(bytes), size);
  const std::string_view idx = take(data);
  const std::string_view pack = take(data);
  const std::string& objects = objects_dir();
  put(objects + "/pack/pack-fuzz.idx", idx);
  put(objects + "/pack/pack-fuzz.pack", pack);
  put(objects + "/" + std::string(LOOSE_HEX.substr(0, 2)) + "/" + std::string(LOOSE_HEX.substr(2)), data);
  auto store = dirtally::open_git_object_store(objects);
  if (!store) {
    fuzz::require(store.error().starts_with("failed to read "), "open failures name the file", store.error());
    return 0;
  }
  // A small cache too, so that bases are both kept and dropped.
  dirtally::GitObjectReader reader(*store, 4096);
  for (const dirtally::GitPack& p : store->packs()) {
    for (std::uint32_t i = 0; i < p.index.count() && i < 64; ++i) check(reader, p.index.id(i));
  }
  check(reader, id_of(LOOSE_HEX));
  return 0;
}
