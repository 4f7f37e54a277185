// The object reader on packs, indexes and loose objects that are broken:
// each read fails with the message that names what is wrong, and returns.
// The packs are written here byte by byte, so each case breaks one thing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "git/object_store.h"
#include "git_scratch.h"

namespace dirtally::git_test {
namespace {

// Compresses raw into a zlib stream, header and checksum included. compressBound gives the most
// that compress2 can need, compress2 then sets size to the bytes it used, and the resize cuts the
// rest off.
std::string deflated(std::string_view raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  out.resize(size);
  return out;
}

// The number goes in the first byte, so a larger n gives a larger id, the order index_of needs. n
// must stay below 256: the cast would turn 256 into 0.
GitObjectId id_of(unsigned n) {
  GitObjectId id;
  id.bytes[0] = static_cast<unsigned char>(n);
  id.bytes[19] = 0x5a;
  return id;
}

// Big-endian, as the pack and index store their numbers: 0x80000005 becomes 80 00 00 05. The
// braces make a string of exactly four chars, zero bytes included.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Seven bits to a byte, lowest first, with the top bit set while more follow: 1000 becomes e8 07.
// The loop tests at its end so that 0 still writes one byte.
std::string varint(std::uint64_t v) {
  std::string out;
  do {
    out += static_cast<char>((v & 0x7f) | (v > 0x7f ? 0x80 : 0));
    v >>= 7;
  } while (v != 0);
  return out;
}

// A delta: its sizes, then instructions.
std::string delta(std::uint64_t base, std::uint64_t result, std::string_view instructions) {
  return varint(base) + varint(result) + std::string(instructions);
}
// The first byte, 0x91, marks a copy (0x80) followed by one offset byte (0x01) and one size byte
// (0x10), so both numbers must be below 256. copy(10, 4) is 91 0a 04.
std::string copy(unsigned offset, unsigned size) {
  return {static_cast<char>(0x80 | 0x01 | 0x10), static_cast<char>(offset), static_cast<char>(size)};
}
// The length is itself the instruction, so bytes must hold 1 to 127: 0 is the reserved
// instruction, and from 128 the top bit would make it a copy.
std::string insert(std::string_view bytes) { return static_cast<char>(bytes.size()) + std::string(bytes); }

// The size and the data are set apart from each other, so that a case can state a size its stream
// does not have.
struct Entry {
  unsigned type;
  std::uint64_t size;      // as the header says
  std::string data;        // what follows the header (and the base's reference)
  std::uint64_t back = 0;  // OFS_DELTA: how far back its base is
  GitObjectId ref{};       // REF_DELTA: its base
  bool raw = false;        // data is the whole entry, header and all
};

Entry object(unsigned type, std::string_view content) { return {type, content.size(), deflated(content)}; }
// The size is that of the inflated delta, not of the object it produces. Callers that pass 0 for
// back fill in the true distance once the base's length is known.
Entry ofs_delta(std::string_view d, std::uint64_t back) { return {6, d.size(), deflated(d), back}; }
Entry ref_delta(std::string_view d, GitObjectId base) { return {7, d.size(), deflated(d), 0, base}; }

// offsets[k] is where entry k's header starts, counted from the start of the pack; index_of takes
// them as they are.
struct Written {
  std::string pack;
  std::vector<std::uint64_t> offsets;
};

// Entry k's header: type, size, then the base's offset or id.
Written pack_of(const std::vector<Entry>& entries) {
  Written w;
  // Signature, version and count take 12 bytes, so the first entry starts at offset 12.
  w.pack = "PACK" + be32(2) + be32(static_cast<std::uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    w.offsets.push_back(w.pack.size());
    if (e.raw) {
      w.pack += e.data;
      continue;
    }
    std::uint64_t size = e.size;
    // The first byte holds the type above the low four bits of the size; the rest of the size
    // follows in groups of seven, lowest first. Type 3 with size 1000 gives b8 3e: 1000 & 15 is 8,
    // and 1000 >> 4 is 0x3e.
    unsigned char c = static_cast<unsigned char>((e.type << 4) | (size & 15));
    size >>= 4;
    while (size != 0) {
      // A byte goes out only once it is known that another follows, so this one gets the
      // continuation bit and the last, written after the loop, does not.
      w.pack += static_cast<char>(c | 0x80);
      c = size & 0x7f;
      size >>= 7;
    }
    w.pack += static_cast<char>(c);
    if (e.type == 6) {
      std::uint64_t back = e.back;
      // The distance is stored highest group first, and one is taken off at each further group,
      // since the reader adds it back. 300 becomes 81 2c: the low group is 0x2c, the remaining 2
      // is stored as 1, and (1 + 1) * 128 + 44 is 300.
      std::string bytes(1, static_cast<char>(back & 0x7f));
      while (back >>= 7) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (--back & 0x7f)));
      w.pack += bytes;
    } else if (e.type == 7) {
      w.pack.append(reinterpret_cast<const char*>(e.ref.bytes.data()), 20);
    }
    w.pack += e.data;
  }
  w.pack += std::string(20, '\xab');  // the checksum: the index repeats it
  return w;
}

// An index of version 2 for ids[k] at offsets[k] (ids ascending); with
// large, every offset goes through the 64-bit table.
std::string index_of(const std::vector<GitObjectId>& ids, const std::vector<std::uint64_t>& offsets, bool large) {
  std::string idx = "\377tOc" + be32(2);
  // The fan-out table: slot b counts the ids whose first byte is at most b, so the last slot is
  // the number of objects. For ids 1 and 2 the slots are 0, 1, 2 and then 2 to the end.
  for (unsigned b = 0; b < 256; ++b) {
    std::uint32_t n = 0;
    for (const auto& id : ids) n += id.bytes[0] <= b;
    idx += be32(n);
  }
  // The ids are written in the order given, not sorted here, and the offsets below must follow the
  // same order.
  for (const auto& id : ids) idx.append(reinterpret_cast<const char*>(id.bytes.data()), 20);
  // One CRC per object, left at zero. WellFormedDeltasRead expects packs with such an index to
  // read.
  for (std::size_t i = 0; i < ids.size(); ++i) idx += be32(0);
  std::string table;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (large) {
      // The top bit says that the other 31 bits are a place in the 64-bit table. That table comes
      // after all the four-byte slots, so it is gathered apart and appended at the end.
      idx += be32(0x80000000u | static_cast<std::uint32_t>(i));
      table += be32(static_cast<std::uint32_t>(offsets[i] >> 32)) + be32(static_cast<std::uint32_t>(offsets[i]));
    } else {
      // Only offsets below 2^31 can go here, as the top bit would be taken for a reference to the
      // table.
      idx += be32(static_cast<std::uint32_t>(offsets[i]));
    }
  }
  // The first checksum is the pack's and must equal the one pack_of writes, or opening fails as in
  // the "pack truncated" case. The second stands in the place of the index's own.
  return idx + table + std::string(20, '\xab') + std::string(20, '\xcd');
}

// Each test gets its own scratch folder whose "objects" is the object store, so no pack or loose
// object is left over from another test.
class PackFaults : public testing::Test {
 protected:
  // Made for all the tests, so the pack folder is there even for those that write only loose
  // objects.
  void SetUp() override { fs::create_directories(objects() / "pack"); }
  fs::path objects() const { return dir_ / "objects"; }

  // Writes the entries as one pack, entry k named id_of(k + 1).
  void write_pack(const std::vector<Entry>& entries, bool large = false) {
    const Written w = pack_of(entries);
    std::vector<GitObjectId> ids;
    // Ids rise with k, which keeps the index sorted without a sort.
    for (unsigned k = 0; k < entries.size(); ++k) ids.push_back(id_of(k + 1));
    write_file(objects() / "pack/pack-test.pack", w.pack);
    write_file(objects() / "pack/pack-test.idx", index_of(ids, w.offsets, large));
  }

  // The error of reading entry k's object (whole, then its header), or "read".
  std::pair<std::string, std::string> errors_of(unsigned k) {
    // The store is opened anew on each call, so that it reads the files as the test has just
    // written them. If opening fails, both results are that error.
    auto store = open_git_object_store(objects().string());
    if (!store) return {store.error(), store.error()};
    GitObjectReader reader(*store);
    auto whole = reader.read(id_of(k + 1));
    auto header = reader.read_header(id_of(k + 1));
    return {whole ? "read" : whole.error(), header ? "read" : header.error()};
  }

  std::string pack_path() const { return (objects() / "pack/pack-test.pack").string(); }
  // The place that ends a reader's message. offsets_ must hold entry k's offset before this is
  // called.
  std::string at(std::size_t k) const { return " (" + pack_path() + " at " + std::to_string(offsets_[k]) + ")"; }

  ScratchDir dir_;
  // Where the entries of the current pack start. write_pack does not set it; the test that uses
  // at() does.
  std::vector<std::uint64_t> offsets_;
};

// Shows that the builders make readable packs, so that the failures in the other tests come from
// the one thing each breaks. The chain is a blob, a delta that finds it by distance, and a delta
// on that delta by id, read through both forms of index offset.
TEST_F(PackFaults, WellFormedDeltasRead) {
  const std::string base = "0123456789abcdef the base text";
  const std::string d1 = delta(base.size(), 14, copy(0, 10) + insert("WXYZ"));  // "0123456789WXYZ"
  const std::string d2 = delta(14, 6, copy(10, 4) + insert("!!"));              // "WXYZ!!"
  for (const bool large : {false, true}) {
    const std::vector<Entry> entries = {object(3, base), ofs_delta(d1, 0), ref_delta(d2, id_of(2))};
    std::vector<Entry> placed = entries;
    // A pack of the first entry alone is 12 bytes of header, the entry and 20 bytes of checksum,
    // so this is the entry's length. The second entry follows directly, so it is also the distance
    // back to the base.
    placed[1].back = pack_of({entries[0]}).pack.size() - 20 - 12;
    write_pack(placed, large);
    auto store = open_git_object_store(objects().string());
    ASSERT_TRUE(store) << store.error();
    GitObjectReader reader(*store);
    const std::vector<std::string> want = {base, "0123456789WXYZ", "WXYZ!!"};
    for (unsigned k = 0; k < 3; ++k) {
      auto read = reader.read(id_of(k + 1));
      ASSERT_TRUE(read) << read.error();
      // The entries' own types are 6 and 7 for the deltas; what is reported is the type of the
      // blob at the end of the chain.
      EXPECT_EQ(read->type, GitObjectType::blob);
      EXPECT_EQ(read->data, want[k]);
      auto header = reader.read_header(id_of(k + 1));
      ASSERT_TRUE(header) << header.error();
      // For a delta this is the size of the object it produces: 14 for the second entry, whose
      // base has 30 bytes.
      EXPECT_EQ(header->size, want[k].size());
      EXPECT_EQ(header->type, GitObjectType::blob);
      // With a limit, read returns just the first bytes, of deltas as well.
      EXPECT_EQ(reader.read(id_of(k + 1), 3)->data, want[k].substr(0, 3));
    }
  }
}

TEST_F(PackFaults, BrokenEntriesFailWithWhatIsWrong) {
  const std::string text(1000, 'x');
  const std::string base = "0123456789";
  struct Case {
    const char* name;
    std::vector<Entry> entries;  // the last one is read
    std::string what;            // after "corrupt object: "
    bool header_fails = true;    // whether read_header finds it too
  };
  // Two bytes of zlib header and four of data: the stream starts well and stops before its end.
  const std::string cut = deflated(text).substr(0, 6);
  // Cases marked false have a fault in the compressed data or the delta, which read_header is
  // expected not to notice. In "header cut short" each byte says another follows, and so do the
  // 0xab bytes of the checksum after it, so the size never ends.
  std::vector<Case> cases = {
      {"truncated stream", {{3, 1000, cut}}, "truncated", false},
      {"garbled stream", {{3, 1000, "\x78\x9c\xff\xff\xff\xff\xff\xff"}}, "garbled zlib data", false},
      {"shorter than its size", {{3, 1001, deflated(text)}}, "size mismatch", false},
      {"longer than its size", {{3, 999, deflated(text)}}, "size mismatch", false},
      {"a size no stream that short holds", {{3, std::uint64_t{1} << 40, deflated(text)}}, "size mismatch"},
      {"unknown type", {{5, 4, deflated("abcd")}}, "unknown type 5"},
      {"header cut short", {{3, 0, "\xb0\xff\xff", 0, {}, true}}, "bad header"},
      {"copy beyond its base", {object(3, base), ofs_delta(delta(10, 20, copy(5, 20)), 0)}, "bad delta", false},
      {"base of another size", {object(3, base), ofs_delta(delta(11, 3, copy(0, 3)), 0)}, "bad delta", false},
      {"result of another size", {object(3, base), ofs_delta(delta(10, 4, copy(0, 3)), 0)}, "bad delta", false},
      {"reserved instruction", {object(3, base), ofs_delta(delta(10, 1, std::string("\0", 1)), 0)}, "bad delta", false},
      {"base before the pack's start",
       {object(3, base), ofs_delta(delta(10, 3, copy(0, 3)), 1000)},
       "bad delta base offset"},
      {"base of unknown id",
       {ref_delta(delta(10, 3, copy(0, 3)), id_of(99))},
       "missing delta base " + to_hex(id_of(99))},
      {"bases that name each other",
       {ref_delta(delta(3, 3, copy(0, 3)), id_of(2)), ref_delta(delta(3, 3, copy(0, 3)), id_of(1))},
       "delta chain too long"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A distance of 0 means the case wants its true base, worked out as in the test above. The
    // case with 1000 keeps it and so points before the pack's start.
    if (c.entries.size() == 2 && c.entries[1].type == 6 && c.entries[1].back == 0) {
      c.entries[1].back = pack_of({c.entries[0]}).pack.size() - 20 - 12;
    }
    write_pack(c.entries);
    // pack_of gives the same bytes for the same entries, so these are the offsets in the file just
    // written.
    offsets_ = pack_of(c.entries).offsets;
    const auto last = static_cast<unsigned>(c.entries.size() - 1);
    const auto [whole, header] = errors_of(last);
    const std::string prefix = "failed to read " + to_hex(id_of(last + 1)) + ": corrupt object: ";
    // The entry that is at fault is named: the one read, or for a base
    // missing or looping, the delta that names it.
    std::size_t k = c.what == "delta chain too long" ? 0 : last;
    if (c.what.starts_with("missing delta base")) k = last;
    EXPECT_EQ(whole, prefix + c.what + at(k));
    if (c.header_fails) {
      EXPECT_EQ(header, prefix + c.what + at(k));
    } else {
      EXPECT_EQ(header, "read");
    }
  }
}

TEST_F(PackFaults, OffsetsOutsideThePackFail) {
  const Written w = pack_of({object(3, "abc")});
  write_file(objects() / "pack/pack-test.pack", w.pack);
  // Ten bytes before the end is inside the file but in the 20-byte checksum, where no entry can
  // start.
  const std::string in_trailer = std::to_string(w.pack.size() - 10);
  write_file(objects() / "pack/pack-test.idx", index_of({id_of(1)}, {w.pack.size() - 10}, false));
  EXPECT_EQ(errors_of(0).first, "failed to read " + to_hex(id_of(1)) + ": corrupt object: bad offset (" + pack_path() +
                                    " at " + in_trailer + ")");
  // A 64-bit offset whose place in the table is past its end.
  std::string idx = index_of({id_of(1)}, {12}, true);
  // The slot lies after the 8-byte header, 1024 bytes of fan-out, one 20-byte id and one 4-byte
  // CRC. The new value asks for place 5 of a table that has only place 0, and the message expected
  // then gives the offset as 0.
  idx.replace(8 + 1024 + 20 + 4, 4, be32(0x80000005u));
  write_file(objects() / "pack/pack-test.idx", idx);
  EXPECT_EQ(errors_of(0).first,
            "failed to read " + to_hex(id_of(1)) + ": corrupt object: bad offset (" + pack_path() + " at 0)");
}

// Faults in the headers, sizes or checksums of the two files are found when the store is opened,
// before any object is asked for.
TEST_F(PackFaults, BrokenFilesFailToOpen) {
  const Written w = pack_of({object(3, "abc"), object(3, "defg")});
  const std::string idx = index_of({id_of(1), id_of(2)}, w.offsets, false);
  const std::string idx_path = (objects() / "pack/pack-test.idx").string();
  struct Case {
    const char* name;
    std::string pack;
    std::string idx;
    std::string error;
  };
  std::string descending = idx;
  // Slot 10 of the fan-out becomes 7 while slot 11 still holds 2. The last slot is unchanged, so
  // the object count and the file's expected size stay right and only the order is broken.
  descending.replace(8 + 4 * 10, 4, be32(7));
  const std::vector<Case> cases = {
      {"index signature", w.pack, "\377tOd" + idx.substr(4), "failed to read " + idx_path + ": not a pack index"},
      {"index version", w.pack, idx.substr(0, 4) + be32(3) + idx.substr(8),
       "failed to read " + idx_path + ": unsupported pack index version 3"},
      {"index truncated", w.pack, idx.substr(0, idx.size() - 1),
       "failed to read " + idx_path + ": corrupt pack index (wrong size)"},
      {"index header only", w.pack, idx.substr(0, 100),
       "failed to read " + idx_path + ": corrupt pack index (truncated)"},
      {"index fan-out", w.pack, descending,
       "failed to read " + idx_path + ": corrupt pack index (fan-out not ascending)"},
      {"pack signature", "PACX" + w.pack.substr(4), idx, "failed to read " + pack_path() + ": not a pack"},
      {"pack version", w.pack.substr(0, 4) + be32(4) + w.pack.substr(8), idx,
       "failed to read " + pack_path() + ": unsupported pack version 4"},
      {"pack count", w.pack.substr(0, 8) + be32(3) + w.pack.substr(12), idx,
       "failed to read " + pack_path() + ": corrupt pack (its index counts other objects)"},
      {"pack truncated", w.pack.substr(0, w.pack.size() - 5), idx,
       "failed to read " + pack_path() + ": corrupt pack (its index is for another pack)"},
      {"pack empty", "", idx, "failed to read " + pack_path() + ": not a pack"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are written again for each case, so that the fault of the one before does not
    // stay.
    write_file(objects() / "pack/pack-test.pack", c.pack);
    write_file(idx_path, c.idx);
    auto store = open_git_object_store(objects().string());
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error(), c.error);
  }
}

// A missing pack does not stop the store from opening; it shows when an object that the index
// lists is read. An id the index does not list is simply not found, and no pack is named.
TEST_F(PackFaults, AnIndexWithoutItsPackNamesThePack) {
  const Written w = pack_of({object(3, "abc")});
  write_file(objects() / "pack/pack-test.idx", index_of({id_of(1)}, w.offsets, false));
  auto store = open_git_object_store(objects().string());
  ASSERT_TRUE(store) << store.error();
  GitObjectReader reader(*store);
  EXPECT_EQ(reader.read(id_of(1)).error(), "failed to read " + to_hex(id_of(1)) + ": missing pack " + pack_path());
  EXPECT_EQ(reader.read_header(id_of(1)).error(),
            "failed to read " + to_hex(id_of(1)) + ": missing pack " + pack_path());
  EXPECT_EQ(reader.read(id_of(2)).error(), "failed to read " + to_hex(id_of(2)) + ": no such object");
}

TEST_F(PackFaults, BrokenLooseObjectsFailWithWhatIsWrong) {
  const GitObjectId id = id_of(0x42);
  const std::string hex = to_hex(id);
  // The first two hex digits name the folder and the other 38 the file.
  const fs::path path = objects() / hex.substr(0, 2) / hex.substr(2);
  struct Case {
    const char* name;
    std::string file;
    std::string what;  // empty: reads as "hello"
    // Also true for "truncated", though its cut takes only the last six bytes: the four-byte
    // checksum and two bytes of data.
    bool header_fails;
    bool prefix_reads = false;  // its first two bytes read
  };
  // The length is given because the text holds a NUL; without it the string would end after "blob
  // 5".
  const std::string good = deflated(std::string("blob 5\0hello", 12));
  const std::vector<Case> cases = {
      {"well formed", good, "", false, true},
      {"truncated", good.substr(0, good.size() - 6), "truncated", true},
      {"cut in its header", deflated(std::string("blob 5", 6)), "truncated", true},
      {"garbled", "\x78\x9c\xff\xff\xff\xff", "garbled zlib data", true},
      {"longer than its size", deflated(std::string("blob 5\0hello!", 13)), "size mismatch", false},
      {"shorter than its size", deflated(std::string("blob 6\0hello", 12)), "size mismatch", false, true},
      {"size with a leading zero", deflated(std::string("blob 05\0hello", 13)), "bad header", true},
      {"unknown type", deflated(std::string("blub 5\0hello", 12)), "bad header", true},
      {"no size", deflated(std::string("blob \0hello", 11)), "bad header", true},
      {"header without end", deflated(std::string(100, 'a')), "bad header", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, c.file);
    auto store = open_git_object_store(objects().string());
    ASSERT_TRUE(store) << store.error();
    GitObjectReader reader(*store);
    auto whole = reader.read(id);
    auto header = reader.read_header(id);
    // A loose object is a file of its own, so the offset in its message is 0.
    const std::string error = "failed to read " + hex + ": corrupt object: " + c.what + " (" + path.string() + " at 0)";
    if (c.what.empty()) {
      ASSERT_TRUE(whole) << whole.error();
      EXPECT_EQ(whole->data, "hello");
    } else {
      EXPECT_EQ(whole ? "read" : whole.error(), error);
    }
    if (c.header_fails) {
      EXPECT_EQ(header ? "read" : header.error(), error);
    } else {
      ASSERT_TRUE(header) << header.error();
      EXPECT_EQ(header->type, GitObjectType::blob);
    }
    // A limit of two bytes does not hide every fault: content longer than the stated size still
    // fails, while content that ends too early gives the bytes it has.
    auto prefix = reader.read(id, 2);
    EXPECT_EQ(prefix ? prefix->data : "failed", c.prefix_reads ? "he" : "failed");
  }
}

// A real pack with one byte changed at a time: every read returns, with
// git's bytes or a corrupt object.
TEST_F(PackFaults, ChangedBytesOfARealPackNeverPassUnnoticed) {
  const fs::path repo = dir_ / "repo";
  init_repo(repo);
  // The versions differ in about two lines of every seven, those where i % 7 is v in one or the
  // other, so they are alike enough for git to store as deltas.
  for (int v = 0; v < 4; ++v) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i * (i % 7 == v ? 3 : 1)) + "\n";
    write_file(repo / "file.txt", text);
    commit_all(repo, "v" + std::to_string(v));
  }
  // Puts all objects in one pack and deletes the loose copies, so that the reads below have to go
  // through the pack.
  git(repo, {"repack", "-adq"});
  const std::string listing = git(repo, {"cat-file", "--batch-all-objects", "--batch-check=%(objectname)"});
  std::vector<GitObjectId> ids;
  // Each line is 40 hex digits and a newline, hence steps of 41.
  for (std::size_t pos = 0; pos + 40 <= listing.size(); pos += 41) {
    GitObjectId id;
    for (std::size_t i = 0; i < 20; ++i)
      id.bytes[i] = static_cast<unsigned char>(std::stoi(listing.substr(pos + 2 * i, 2), nullptr, 16));
    ids.push_back(id);
  }
  const fs::path objects_dir = repo / ".git/objects";
  fs::path pack;
  for (const auto& entry : fs::directory_iterator(objects_dir / "pack")) {
    if (entry.path().extension() == ".pack") pack = entry.path();
  }
  std::vector<std::string> want;
  {
    // The bytes to compare with come from this same reader on the unchanged pack. The block ends
    // the store before the file is overwritten.
    auto store = open_git_object_store(objects_dir.string());
    ASSERT_TRUE(store) << store.error();
    GitObjectReader reader(*store);
    for (const auto& id : ids) want.emplace_back(reader.read(id)->data);
  }
  const std::string original = read_file(pack);
  // git makes its packs read-only, so writing the changed ones needs this first.
  fs::permissions(pack, fs::perms::owner_write, fs::perm_options::add);
  // A fixed seed, so each run changes the same bytes in the same way.
  std::mt19937 random(3);
  // The 12-byte header and the 20-byte checksum are left alone, since a change there can make the
  // store fail to open, which BrokenFilesFailToOpen covers.
  for (std::size_t pos = 12; pos < original.size() - 20; pos += 1 + random() % 5) {
    std::string changed = original;
    // The value XORed in is 1 to 255, never 0, so the byte does change.
    changed[pos] = static_cast<char>(changed[pos] ^ (1 + random() % 255));
    write_file(pack, changed);
    auto store = open_git_object_store(objects_dir.string());
    ASSERT_TRUE(store) << store.error();
    GitObjectReader reader(*store);
    // Every object is read, as one changed byte in a base can reach all the deltas built on it.
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto read = reader.read(ids[i]);
      if (read) {
        EXPECT_TRUE(read->data == want[i]) << "byte " << pos << " changed " << to_hex(ids[i]);
      } else {
        EXPECT_NE(read.error().find(": corrupt object: "), std::string::npos) << read.error();
      }
    }
  }
}

}  // namespace
}  // namespace dirtally::git_test
