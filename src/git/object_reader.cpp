// GitObjectReader (git/object_store.h): one thread's reads of packed and
// loose objects.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "git/delta.h"
#include "git/object_store.h"
#include "util/files.h"
#include "util/os_error.h"

namespace dirtally {

namespace {

// A type-6 base lies in the same pack, a distance back from the delta; a type-7 base is named by
// its id, so it may lie in another pack or be loose.
constexpr unsigned OFS_DELTA = 6;
constexpr unsigned REF_DELTA = 7;
// git writes chains of at most 50 by default and 4,095 at most; longer
// ones, or a loop of reference deltas, are corrupt.
constexpr std::size_t MAX_CHAIN = 10'000;
// Deflate makes at most 1,032 bytes of each: a size beyond that bound of
// what is left of the file is corrupt, and no memory is spent on it.
constexpr std::uint64_t MAX_RATIO = 1040;
// Room made at once for a stream's output; more as it turns out to hold it.
constexpr std::size_t FIRST_ROOM = std::size_t{64} << 20;
// A thread's buffers keep up to this much room from one object to the next.
constexpr std::size_t KEPT_BUFFER = std::size_t{1} << 20;
// "commit 18446744073709551615" and its NUL fit.
constexpr std::size_t LOOSE_HEADER_MAX = 32;

// A type that passes here is cast straight to GitObjectType, so this range has to match the values
// of that enum.
bool is_object_type(unsigned type) { return type >= 1 && type <= 4; }

// Added once, by read_header and read_any; the functions below them return the bare reason, or the
// id would appear twice.
std::string failed(const GitObjectId& id, const std::string& why) {
  return "failed to read " + to_hex(id) + ": " + why;
}

std::string corrupt(const std::string& what, const std::string& file, std::uint64_t offset) {
  return "corrupt object: " + what + " (" + file + " at " + std::to_string(offset) + ")";
}

// The first test keeps the product from wrapping: below that bound there is still room for the
// 1024 added. The 1024 is slack for tiny streams, so 10 compressed bytes may announce up to
// 11,424.
bool too_large(std::uint64_t size, std::uint64_t compressed) {
  return compressed < UINT64_MAX / MAX_RATIO && size > compressed * MAX_RATIO + 1024;
}

// Fills into with want bytes of the inflater's stream, making room as they
// come: a corrupt size costs no more memory than the stream really holds.
std::expected<void, std::string> fill_growing(Inflater& inflater, ByteBuffer& into, std::size_t kept,
                                              std::size_t want) {
  // The first kept bytes are the caller's and stay; the stream's output goes after them.
  into.set_size(kept);
  // Room is never below kept, so the subtraction in fill cannot wrap. With nothing kept and 200
  // MiB wanted, the rounds make room for 64, 128 and then 200 MiB, each filled before the next is
  // asked for. A want of 0 skips the loop and reads nothing.
  std::size_t room = std::min(want, std::max(kept, FIRST_ROOM));
  while (into.size() < want) {
    if (!into.reserve(room)) return std::unexpected("out of memory");
    auto got = inflater.fill(into.data() + into.size(), room - into.size());
    if (!got) return std::unexpected(std::move(got.error()));
    into.set_size(into.size() + *got);
    if (into.size() < room) return std::unexpected("size mismatch");  // the stream ended early
    room = std::min(want, room * 2);
  }
  return {};
}

// The first two hex digits name the subdirectory and the other 38 the file: an id starting abcd is
// at ab/cd...
std::string loose_path(const std::string& dir, const GitObjectId& id) {
  const std::string hex = to_hex(id);
  return dir + "/" + hex.substr(0, 2) + "/" + hex.substr(2);
}

// Reads up to limit bytes of fd from its start; false with errno set.
bool read_file(int fd, std::size_t limit, ByteBuffer& into) {
  into.clear();
  if (!into.reserve(limit)) {
    errno = ENOMEM;
    return false;
  }
  const ssize_t got = read_at_most(fd, into.data(), limit, 0);
  if (got < 0) return false;
  // A file shorter than limit is a success, and the size says how much came.
  into.set_size(static_cast<std::size_t>(got));
  return true;
}

// "type size\0" at the start of a loose object.
bool parse_loose_header(std::string_view header, GitObjectType& type, std::uint64_t& size) {
  // The header comes without its NUL: "blob 12" gives blob and 12.
  const std::size_t space = header.find(' ');
  if (space == std::string_view::npos) return false;
  const std::string_view name = header.substr(0, space);
  bool known = false;
  for (const auto t : {GitObjectType::commit, GitObjectType::tree, GitObjectType::blob, GitObjectType::tag}) {
    if (name == git_object_type_name(t)) {
      type = t;
      known = true;
    }
  }
  const std::string_view digits = header.substr(space + 1);
  // Only the one spelling of a size is taken: "0" passes, "012" and an empty size do not.
  if (!known || digits.empty() || (digits.size() > 1 && digits[0] == '0')) return false;
  size = 0;
  for (const char c : digits) {
    // Checked before the digit is added, with room left for a 9, so the next line cannot overflow.
    if (c < '0' || c > '9' || size > (UINT64_MAX - 9) / 10) return false;
    size = size * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

GitObjectReader::GitObjectReader(const GitObjectStore& store, std::size_t base_cache_bytes)
    : store_(store), bases_(base_cache_bytes) {}

// Sets where only for packed and missing_pack only for missing_pack; callers rely on where being
// untouched otherwise. Loose objects are not looked for here: on none the callers go on to
// read_loose.
GitObjectReader::Found GitObjectReader::locate(const GitObjectId& id, Location& where, std::string& missing_pack) {
  const auto& packs = store_.packs_;
  // With four packs and last_pack_ 2 the order is 2, 3, 0, 1. Without packs the loop does not run,
  // so the remainder by zero is never taken.
  for (std::size_t k = 0; k < packs.size(); ++k) {
    // The pack that held the last object first: neighbours share packs.
    const auto i = static_cast<std::uint32_t>((last_pack_ + k) % packs.size());
    if (const auto pos = packs[i].index.find(id)) {
      last_pack_ = i;
      where.pack = i;
      // A missing 64-bit offset leaves an offset that no entry has.
      where.offset = packs[i].index.offset(*pos).value_or(0);
      return Found::packed;
    }
  }
  // Asked only after every readable pack, so an object that also lies in a pack still there is
  // read from that one.
  for (const GitPack& pack : store_.missing_packs_) {
    if (pack.index.find(id)) {
      missing_pack = pack.path;
      return Found::missing_pack;
    }
  }
  return Found::none;
}

// Decodes the header only and inflates nothing. The first byte holds a continuation bit, three
// bits of type and the low four of the size; later bytes add seven bits each. Bytes 0x95 0x0a give
// type 1 and size 5 + (10 << 4) = 165.
std::expected<GitObjectReader::Entry, std::string> GitObjectReader::entry_at(Location at) const {
  const GitPack& pack = store_.packs_[at.pack];
  const std::uint8_t* bytes = pack.data.data();
  // Cannot wrap: open_pack refuses a pack of under 32 bytes, and packs without data are kept in
  // another list.
  const std::uint64_t end = pack.data.size() - 20;  // the checksum follows the entries
  const auto bad = [&](const std::string& what) { return std::unexpected(corrupt(what, pack.path, at.offset)); };
  // Entries start after the 12-byte pack header. This also catches the 0 that locate leaves for an
  // offset it could not get, and makes the first byte below readable.
  if (at.offset < 12 || at.offset >= end) return bad("bad offset");
  std::uint64_t pos = at.offset;
  unsigned c = bytes[pos++];
  Entry entry{};
  entry.type = (c >> 4) & 7;
  entry.size = c & 15;
  for (unsigned shift = 4; c & 0x80; shift += 7) {
    // Shift runs 4, 11, and so on to 53; the next, 60, would push bits out of the 64.
    if (pos >= end || shift > 57) return bad("bad header");
    c = bytes[pos++];
    entry.size |= std::uint64_t{c & 0x7fu} << shift;
  }
  if (entry.type == OFS_DELTA) {
    // Big-endian base-128, each continuation adding one (git's encoding).
    if (pos >= end) return bad("truncated");
    c = bytes[pos++];
    // One byte reaches 127, and 0x80 0x00 gives ((0 + 1) << 7) | 0 = 128: the added one makes
    // longer forms start where shorter ones end. The bound on back is tested first so that the
    // shift loses no bits.
    std::uint64_t back = c & 0x7f;
    while (c & 0x80) {
      if (pos >= end || back > (UINT64_MAX >> 7) - 1) return bad("bad delta base offset");
      c = bytes[pos++];
      back = ((back + 1) << 7) | (c & 0x7f);
    }
    // A distance of 0 would make the entry its own base, and a larger one than this would land in
    // the pack header. Offset deltas therefore always lead backwards; only reference deltas can
    // form a loop.
    if (back == 0 || back > at.offset - 12) return bad("bad delta base offset");
    entry.base = at.offset - back;
  } else if (entry.type == REF_DELTA) {
    if (end - pos < 20) return bad("truncated");
    std::memcpy(entry.base_id.bytes.data(), bytes + pos, 20);
    pos += 20;
  } else if (!is_object_type(entry.type)) {
    return bad("unknown type " + std::to_string(entry.type));
  }
  if (pos >= end) return bad("truncated");
  // The entry does not record its compressed length, so the bound is taken from all that is left
  // of the pack. For a delta the size is the delta's own, not the result's.
  if (too_large(entry.size, end - pos)) return bad("size mismatch");
  entry.data = pos;
  return entry;
}

// Replaces the contents of into with the first min(want, size) bytes of the entry. The inflater is
// shared by all reads of this reader, so each stream has to be started and used up before the next
// one starts.
std::expected<void, std::string> GitObjectReader::inflate_entry(Location at, const Entry& entry, std::size_t want,
                                                                ByteBuffer& into) {
  const GitPack& pack = store_.packs_[at.pack];
  const std::uint64_t end = pack.data.size() - 20;
  inflater_.start(pack.data.data() + entry.data, end - entry.data);
  const bool whole = want >= entry.size;
  if (whole) want = static_cast<std::size_t>(entry.size);
  auto filled = fill_growing(inflater_, into, 0, want);
  // Only a whole read can check the stream's end; after a partial one the stream rightly goes on.
  if (filled && whole) filled = inflater_.finish();
  if (!filled) {
    // Passed on bare, since lack of memory is not corruption. The text is what tells them apart,
    // so it must stay the same as in fill_growing.
    if (filled.error() == "out of memory") return filled;
    return std::unexpected(corrupt(filled.error(), pack.path, at.offset));
  }
  return {};
}

std::expected<GitObjectData, std::string> GitObjectReader::read(const GitObjectId& id, std::size_t limit) {
  release_large_buffers();
  return read_any(id, limit);
}

// Runs at the start of a call, not at its end, because the data the last read returned is a view
// into result_. A read_header ends that view too.
void GitObjectReader::release_large_buffers() {
  for (ByteBuffer* buffer : {&result_, &delta_, &base_, &next_, &file_}) {
    buffer->release_unused(buffer->size(), KEPT_BUFFER);
    buffer->clear();
  }
}

std::expected<GitObjectHeader, std::string> GitObjectReader::read_header(const GitObjectId& id) {
  release_large_buffers();
  Location at{};
  std::string missing;
  switch (locate(id, at, missing)) {
    case Found::packed: {
      auto header = header_packed(at);
      if (!header) return std::unexpected(failed(id, header.error()));
      return header;
    }
    case Found::missing_pack:
      return std::unexpected(failed(id, "missing pack " + missing));
    case Found::none:
      break;
  }
  bool found = false;
  // Passing file_ is right only for a header: read_loose then returns before it writes to into.
  // For a full read file_ holds the inflater's input, and into must be another buffer.
  auto loose = read_loose(id, 0, file_, found, true);
  if (!loose) return std::unexpected(failed(id, loose.error()));
  if (!found) return std::unexpected(failed(id, "no such object"));
  return GitObjectHeader{loose->type, loose->size};
}

std::expected<GitObjectData, std::string> GitObjectReader::read_any(const GitObjectId& id, std::size_t limit) {
  Location at{};
  std::string missing;
  switch (locate(id, at, missing)) {
    case Found::packed: {
      auto data = read_packed(at, limit);
      if (!data) return std::unexpected(failed(id, data.error()));
      return data;
    }
    case Found::missing_pack:
      return std::unexpected(failed(id, "missing pack " + missing));
    case Found::none:
      break;
  }
  bool found = false;
  auto loose = read_loose(id, limit, result_, found, false);
  if (!loose) return std::unexpected(failed(id, loose.error()));
  if (!found) return std::unexpected(failed(id, "no such object"));
  return loose;
}

std::expected<GitObjectHeader, std::string> GitObjectReader::header_packed(Location at) {
  auto entry = entry_at(at);
  if (!entry) return std::unexpected(std::move(entry.error()));
  if (is_object_type(entry->type)) return GitObjectHeader{static_cast<GitObjectType>(entry->type), entry->size};
  // The result's size is in the delta's first bytes.
  GitObjectHeader header{};
  {
    // A delta opens with two sizes, its base's and its result's, at seven bits a byte. A 64-bit
    // size takes at most 10 bytes, so 20 hold both.
    if (auto start = inflate_entry(at, *entry, 20, delta_); !start) return std::unexpected(std::move(start.error()));
    auto sizes = read_delta_sizes(delta_.view());
    if (!sizes) return std::unexpected(corrupt(sizes.error(), store_.packs_[at.pack].path, at.offset));
    header.size = sizes->result;
  }
  // The type is the chain's end's.
  for (std::size_t depth = 0;; ++depth) {
    if (depth > MAX_CHAIN)
      return std::unexpected(corrupt("delta chain too long", store_.packs_[at.pack].path, at.offset));
    if (const auto* cached = bases_.find(at.pack, at.offset)) {
      header.type = cached->type;
      return header;
    }
    if (is_object_type(entry->type)) {
      header.type = static_cast<GitObjectType>(entry->type);
      return header;
    }
    if (entry->type == OFS_DELTA) {
      at.offset = entry->base;
    } else {
      std::string missing;
      const GitObjectId base = entry->base_id;
      // When the base is not packed, at still names the delta, which the message below needs.
      if (locate(base, at, missing) != Found::packed) {
        bool found = false;
        auto loose = read_loose(base, 0, file_, found, true);
        if (!loose) return std::unexpected(std::move(loose.error()));
        if (!found) {
          return std::unexpected(corrupt("missing delta base " + to_hex(base), store_.packs_[at.pack].path, at.offset));
        }
        header.type = loose->type;
        return header;
      }
    }
    entry = entry_at(at);
    if (!entry) return std::unexpected(std::move(entry.error()));
  }
}

// Works in two passes: down from the object to a base, noting each delta in chain_, then back up
// applying them. For A, a delta on B, itself a delta on C, chain_ is A, B and the base C; B is
// made first, then A into result_.
std::expected<GitObjectData, std::string> GitObjectReader::read_packed(Location at, std::size_t limit) {
  chain_.clear();
  const ByteBuffer* base = nullptr;
  GitObjectType type{};
  // Down the chain to a base: an object, or one made before and kept.
  for (;;) {
    if (chain_.size() > MAX_CHAIN) {
      return std::unexpected(corrupt("delta chain too long", store_.packs_[at.pack].path, at.offset));
    }
    // The object asked for is not taken from the cache, only bases are. So chain_ holds at least
    // one delta whenever this loop is left by break, and the pass below ends in its return.
    if (!chain_.empty()) {
      if (const auto* cached = bases_.find(at.pack, at.offset)) {
        base = &cached->bytes;
        type = cached->type;
        break;
      }
    }
    auto entry = entry_at(at);
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (is_object_type(entry->type)) {
      type = static_cast<GitObjectType>(entry->type);
      if (chain_.empty()) {
        if (auto read = inflate_entry(at, *entry, limit, result_); !read) {
          return std::unexpected(std::move(read.error()));
        }
        // Only whole bytes may be kept: a later delta copies from anywhere in its base.
        if (limit >= entry->size) keep_if_wanted(at, type, result_);
        return GitObjectData{type, entry->size, result_.view()};
      }
      if (auto read = inflate_entry(at, *entry, SIZE_MAX, base_); !read)
        return std::unexpected(std::move(read.error()));
      // If the cache takes the base, its copy is used from here on and base_ is not relied on;
      // otherwise base_ serves.
      const auto* kept = bases_.add(at.pack, at.offset, type, base_);
      base = kept ? &kept->bytes : &base_;
      break;
    }
    chain_.push_back({at, *entry});
    if (entry->type == OFS_DELTA) {
      at.offset = entry->base;
      continue;
    }
    std::string missing;
    // locate moves at to the base, possibly in another pack; the message has to name the delta.
    const Location from = at;
    if (locate(entry->base_id, at, missing) == Found::packed) continue;
    bool found = false;
    // A loose base goes uncached, since the cache is keyed by pack and offset.
    auto loose = read_loose(entry->base_id, SIZE_MAX, base_, found, false);
    if (!loose) return std::unexpected(std::move(loose.error()));
    if (!found) {
      return std::unexpected(
          corrupt("missing delta base " + to_hex(entry->base_id), store_.packs_[from.pack].path, from.offset));
    }
    type = loose->type;
    base = &base_;
    break;
  }
  // Up the chain again, each delta applied to the last result.
  for (std::size_t i = chain_.size(); i-- > 0;) {
    const Step& step = chain_[i];
    const std::string& file = store_.packs_[step.at.pack].path;
    if (auto read = inflate_entry(step.at, step.entry, SIZE_MAX, delta_); !read) {
      return std::unexpected(std::move(read.error()));
    }
    const std::string_view delta = delta_.view();
    auto sizes = read_delta_sizes(delta);
    // All three tests come before apply_delta, which is handed the base without its length.
    if (!sizes || sizes->base != base->size() || !check_delta(delta, *sizes)) {
      return std::unexpected(corrupt("bad delta", file, step.at.offset));
    }
    const bool last = i == 0;
    ByteBuffer& out = last ? result_ : next_;
    // Results in the middle of the chain are made whole, as the next delta needs them; only the
    // last one is cut at limit.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(last ? limit : SIZE_MAX, sizes->result));
    out.clear();
    if (!out.reserve(want)) return std::unexpected("out of memory");
    apply_delta(delta, *sizes, base->data(), out.data(), want);
    out.set_size(want);
    if (last) {
      if (limit >= sizes->result) keep_if_wanted(step.at, type, result_);
      return GitObjectData{type, sizes->result, result_.view()};
    }
    // The old base has been used up by now, so it does not matter if this add drops it from the
    // cache.
    if (const auto* kept = bases_.add(step.at.pack, step.at.offset, type, next_)) {
      base = &kept->bytes;
    } else {
      // The result becomes the next base without a copy, and the old base_ is the room for the
      // next output.
      std::swap(base_, next_);
      base = &base_;
    }
  }
  return std::unexpected("unreachable");
}

std::optional<GitObjectReader::Place> GitObjectReader::place(const GitObjectId& id) {
  Location at{};
  std::string missing;
  if (locate(id, at, missing) != Found::packed) return std::nullopt;
  Place place{place_of(at), place_of(at), place_of(at), 0};
  // Follows headers only. The depth bound ends a loop of reference deltas, and an unreadable
  // header ends the walk with what is known so far.
  for (auto entry = entry_at(at); entry && !is_object_type(entry->type) && place.depth < MAX_CHAIN;
       entry = entry_at(at)) {
    if (entry->type == OFS_DELTA) {
      at.offset = entry->base;
    } else if (locate(entry->base_id, at, missing) != Found::packed) {
      break;
    }
    // The base is set at the first step, the root at every step: for A on B on C, base is B, root
    // is C and depth is 2.
    if (place.depth++ == 0) place.base = place_of(at);
    place.root = place_of(at);
  }
  return place;
}

void GitObjectReader::keep_if_wanted(Location at, GitObjectType type, const ByteBuffer& bytes) {
  // The binary search is why the places have to be sorted, and they must be numbers made by
  // place_of, as place returns them.
  if (wanted_.empty() || !std::binary_search(wanted_.begin(), wanted_.end(), place_of(at))) return;
  if (bases_.find(at.pack, at.offset) != nullptr) return;
  // A copy, because the caller is about to return a view into bytes. Failing to make one costs
  // only a later saving, so it is no error.
  ByteBuffer copy;
  if (!copy.reserve(bytes.size())) return;
  std::memcpy(copy.data(), bytes.data(), bytes.size());
  copy.set_size(bytes.size());
  bases_.add(at.pack, at.offset, type, copy);
}

// The first object directory that has the file decides: if it is corrupt or unreadable there,
// later directories are not tried. found is set once the file opens, even if an error follows.
std::expected<GitObjectData, std::string> GitObjectReader::read_loose(const GitObjectId& id, std::size_t limit,
                                                                      ByteBuffer& into, bool& found, bool header_only) {
  found = false;
  for (const std::string& dir : store_.object_dirs_) {
    const std::string path = loose_path(dir, id);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return std::unexpected("failed to read " + path + ": " + os_error_text(errno));
    }
    found = true;
    struct stat st;
    std::size_t size = 0;
    bool read = ::fstat(fd, &st) == 0;
    if (read) {
      size = static_cast<std::size_t>(st.st_size);
      // The header needs only the first few hundred bytes.
      read = read_file(fd, header_only ? std::min<std::size_t>(size, 4096) : size, file_);
    }
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (!read) return std::unexpected("failed to read " + path + ": " + os_error_text(error));
    const auto bad = [&](const std::string& what) { return std::unexpected(corrupt(what, path, 0)); };
    // The inflater reads out of file_, so file_ must stay as it is until the last fill or finish
    // below.
    inflater_.start(reinterpret_cast<const std::uint8_t*>(file_.data()), file_.size());
    char head[LOOSE_HEADER_MAX];
    auto got = inflater_.fill(head, sizeof head);
    if (!got) return bad(got.error());
    const std::string_view start(head, *got);
    const std::size_t nul = start.find('\0');
    GitObjectData data{};
    if (nul == std::string_view::npos || !parse_loose_header(start.substr(0, nul), data.type, data.size)) {
      return bad(nul == std::string_view::npos && *got < sizeof head ? "truncated" : "bad header");
    }
    if (header_only) return data;
    if (too_large(data.size, size)) return bad("size mismatch");
    // The head usually holds the start of the contents too. "blob 100" and its NUL take 9 of the
    // 32 bytes, which leaves 23 of the contents; they are copied and the stream supplies the other
    // 77.
    const std::size_t already = *got - nul - 1;
    if (already > data.size) return bad("size mismatch");
    const bool whole = limit >= data.size;
    const auto want = static_cast<std::size_t>(whole ? data.size : limit);
    into.clear();
    const std::size_t kept = std::min(already, want);
    // kept may be 0; asking for one byte at least gives memcpy storage to point at.
    if (!into.reserve(std::max<std::size_t>(kept, 1))) return std::unexpected("out of memory");
    std::memcpy(into.data(), head + nul + 1, kept);
    // When the head already held all that is wanted, the stream is not read on, and the size is
    // set by the next line.
    auto filled = want > kept ? fill_growing(inflater_, into, kept, want) : std::expected<void, std::string>{};
    if (filled) into.set_size(want);
    if (filled && whole) filled = inflater_.finish();
    if (!filled) return filled.error() == "out of memory" ? std::unexpected(filled.error()) : bad(filled.error());
    data.data = into.view();
    return data;
  }
  // An empty value, no error: callers must look at found before they use it.
  return GitObjectData{};
}

}  // namespace dirtally
