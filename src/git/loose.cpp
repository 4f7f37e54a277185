/*
 * Reads loose objects, both directly and as libgit2 backends, inflating no more of a file than was
 * asked for. read_loose_object and the libgit2 callbacks share one path, read_object and then
 * inflate_object, which checks the header before a buffer is allocated. The blob limit reaches the
 * callbacks through thread-local variables that LooseBlobLimit sets and clears, so the limit, the
 * read and cut_from belong on one thread. add_loose_backends registers a backend for the object
 * directory and one for each alternate.
 */
#include "git/loose.h"

#include <dirent.h>
#include <fcntl.h>
#include <git2/sys/odb_backend.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <ranges>
#include <string_view>
#include <system_error>

#include "git/libgit2.h"
#include "util/files.h"

namespace dirtally {

namespace {

// How much of the compressed file one read takes.
constexpr std::size_t CHUNK = 64 * 1024;
// "commit 18446744073709551615\0" and room to spare.
constexpr std::size_t HEADER_MAX = 32;
// zlib inflates at most about 1032 bytes from one; a header that claims
// more than that is garbled, and is not allocated for.
constexpr std::uint64_t MAX_RATIO = 1032;

struct Header {
  git_object_t type = GIT_OBJECT_INVALID;
  std::uint64_t size = 0;
};

// "{type} {size}\0", as git writes it.
std::optional<Header> parse_header(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  Header header;
  header.type = git_object_string2type(std::string(text.substr(0, space)).c_str());
  if (header.type != GIT_OBJECT_BLOB && header.type != GIT_OBJECT_TREE && header.type != GIT_OBJECT_COMMIT &&
      header.type != GIT_OBJECT_TAG)
    return std::nullopt;
  const std::string_view digits = text.substr(space + 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), header.size);
  // from_chars reports overflow and takes no sign for an unsigned size, and the test of end
  // rejects trailing characters: "blob 12" gives 12, "blob 12x" and "blob " fail.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return header;
}

// Inflates one stream from a file descriptor on demand. The zlib state and unused input stay here
// between calls of fill, so the header and then the content come from the same stream. The
// descriptor stays the caller's to close.
class Inflater {
 public:
  explicit Inflater(int fd) : fd_(fd) {}
  ~Inflater() {
    if (started_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Fills out[0, size) from the stream; the bytes written, or why not. Stops
  // early only at the end of the stream.
  std::expected<std::size_t, std::string> fill(char* out, std::size_t size) {
    if (!started_) {
      if (inflateInit(&z_) != Z_OK) return std::unexpected("out of memory");
      started_ = true;
    }
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(size);
    while (z_.avail_out > 0 && !ended_) {
      // in_ is overwritten, so it is refilled only once zlib has used all of it. Only a read of 0
      // bytes counts as the end of the file.
      if (z_.avail_in == 0 && !eof_) {
        ssize_t n;
        do n = ::read(fd_, in_.data(), in_.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) return std::unexpected(std::system_category().message(errno));
        eof_ = n == 0;
        z_.next_in = in_.data();
        z_.avail_in = static_cast<uInt>(n);
      }
      const int status = inflate(&z_, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        ended_ = true;
      } else if (status == Z_BUF_ERROR && eof_ && z_.avail_in == 0) {
        // The file is used up and zlib still wants input. Without this return the loop would go
        // round forever.
        return std::unexpected(read_ == 0 && z_.total_in == 0 ? "empty file" : "truncated");
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        return std::unexpected(z_.msg != nullptr ? z_.msg : "not a zlib stream");
      }
      read_ = z_.total_in;
    }
    return size - z_.avail_out;
  }
  bool ended() const { return ended_; }

 private:
  int fd_;
  // Zeroed because inflateInit reads the allocator fields, where null means zlib's own, and
  // because avail_in of 0 makes fill read first.
  z_stream z_{};
  bool started_ = false;
  bool eof_ = false;
  bool ended_ = false;
  uLong read_ = 0;
  std::array<Bytef, CHUNK> in_;
};

std::string loose_path(const std::string& objects_dir, const GitObjectId& id) {
  const std::string hex = to_hex(id);
  return objects_dir + "/" + hex.substr(0, 2) + "/" + hex.substr(2);
}

// The object in fd: its header, and at most limit bytes of its content in
// the buffer that allocate(n) returns, which has room for n + 1 (libgit2
// keeps its objects' data terminated by a NUL). Whole reads are checked
// against the header's size.
template <class Allocate>
std::expected<Header, std::string> inflate_object(int fd, std::size_t limit, Allocate&& allocate) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::unexpected(std::system_category().message(errno));
  Inflater inflater(fd);
  std::array<char, HEADER_MAX> head;
  // The header's length is not known yet, so content may come along with it. Of "blob 5\0hello"
  // all 12 bytes land in head, the NUL is at 6, and early below is "hello".
  auto got = inflater.fill(head.data(), head.size());
  if (!got) return std::unexpected(std::move(got.error()));
  const std::string_view start(head.data(), *got);
  const std::size_t nul = start.find('\0');
  if (nul == std::string_view::npos) return std::unexpected(*got == 0 ? "empty object" : "bad object header");
  auto header = parse_header(start.substr(0, nul));
  if (!header) return std::unexpected("bad object header");
  // Checked before allocating: a file of 100 bytes may claim at most 100 * 1032 + 32 = 103232.
  if (header->size > static_cast<std::uint64_t>(st.st_size) * MAX_RATIO + HEADER_MAX)
    return std::unexpected("object header claims " + std::to_string(header->size) + " bytes");
  const std::size_t keep = header->size < limit ? static_cast<std::size_t>(header->size) : limit;
  char* out = allocate(keep);
  if (out == nullptr) return std::unexpected("out of memory");
  const std::string_view early = start.substr(nul + 1, keep);
  std::memcpy(out, early.data(), early.size());
  got = inflater.fill(out + early.size(), keep - early.size());
  if (!got) return std::unexpected(std::move(got.error()));
  out[keep] = '\0';
  if (early.size() + *got < keep) return std::unexpected("shorter than its header says");
  // A cut read ends here without inflating further; the checks below are for whole reads.
  if (keep < header->size) return *header;
  // Whole: nothing may follow the content.
  const bool extra = start.size() - (nul + 1) > keep;
  char spare;
  // Asking for one byte more shows whether content goes on. It also takes zlib on to the stream's
  // checksum, which it may not have reached when the content exactly filled the room.
  got = inflater.fill(&spare, 1);
  if (!got) return std::unexpected(std::move(got.error()));
  if (extra || *got > 0) return std::unexpected("longer than its header says");
  return *header;
}

// Tells an absent object from an unreadable one: only a path that does not exist is missing, while
// a file that cannot be opened for another reason is an error.
template <class Allocate>
std::expected<Header, LooseFailure> read_object(const std::string& path, std::size_t limit, Allocate&& allocate) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(LooseFailure{true, {}});
    return std::unexpected(
        LooseFailure{false, "failed to open " + path + ": " + std::system_category().message(errno)});
  }
  auto header = inflate_object(fd, limit, allocate);
  ::close(fd);
  if (!header) return std::unexpected(LooseFailure{false, std::move(header.error())});
  return *header;
}

// ------------------------------------------------------------- the backend

struct LooseBackend {
  // Has to stay the first member: libgit2 hands the callbacks a pointer to it, which they cast
  // back to LooseBackend.
  git_odb_backend parent;
  std::string objects_dir;
};

// The callbacks' signatures have no place for a limit, so it reaches them here. SIZE_MAX means no
// limit.
thread_local std::size_t blob_limit = SIZE_MAX;
// Set when read_into cuts a blob and not cleared by a later whole read, so it speaks for one read
// per LooseBlobLimit.
thread_local std::optional<std::uint64_t> blob_cut_from;

// Failures as libgit2 wants them: GIT_ENOTFOUND for an object not here, so
// that the other backends are asked, and otherwise an error with its text.
int backend_failure(const LooseFailure& failure) {
  if (failure.missing) return GIT_ENOTFOUND;
  git_error_set_str(GIT_ERROR_ODB, failure.detail.c_str());
  return GIT_ERROR;
}

// A full read that succeeds passes its buffer to libgit2 through data; one that fails frees it and
// leaves data alone.
int read_into(void** data, std::size_t* size, git_object_t* type, git_odb_backend* backend, const git_oid* oid,
              bool header_only) {
  auto* self = reinterpret_cast<LooseBackend*>(backend);
  void* buffer = nullptr;
  char none = 0;
  // A blob's type is known only once its header is read, so the limit is
  // taken for any object and a tree or commit cut short is read again below.
  const std::size_t limit = header_only ? 0 : blob_limit;
  auto header = read_object(loose_path(self->objects_dir, to_object_id(*oid)), limit, [&](std::size_t n) {
    // Even with a limit of 0, inflate_object writes its closing NUL, so it needs one byte of room.
    if (header_only) return &none;
    // Taken from libgit2's allocator because libgit2 will free it.
    buffer = git_odb_backend_data_alloc(backend, n + 1);
    return static_cast<char*>(buffer);
  });
  if (!header) {
    if (buffer != nullptr) git_odb_backend_data_free(backend, buffer);
    return backend_failure(header.error());
  }
  *type = header->type;
  *size = static_cast<std::size_t>(header->size);
  if (header_only) return 0;
  // With a limit of 8000, a blob of 20000 bytes is handed over as 8000 and blob_cut_from becomes
  // 20000; a tree of 20000 is read a second time.
  if (header->size > limit) {
    if (header->type != GIT_OBJECT_BLOB) {
      git_odb_backend_data_free(backend, buffer);
      // Read again whole: only blobs are ever cut.
      const std::size_t saved = blob_limit;
      // The nested call takes its limit from this same variable, so it is lifted for that call and
      // then put back.
      blob_limit = SIZE_MAX;
      const int status = read_into(data, size, type, backend, oid, false);
      blob_limit = saved;
      return status;
    }
    *size = limit;
    // Cut content no longer matches its id; libgit2 accepts it because ensure_libgit2 turns strict
    // hash verification off.
    blob_cut_from = header->size;
  }
  *data = buffer;
  return 0;
}

int backend_read(void** data, std::size_t* size, git_object_t* type, git_odb_backend* backend, const git_oid* oid) {
  return read_into(data, size, type, backend, oid, false);
}

int backend_read_header(std::size_t* size, git_object_t* type, git_odb_backend* backend, const git_oid* oid) {
  void* unused = nullptr;
  return read_into(&unused, size, type, backend, oid, true);
}

// A short id: the one loose object whose name starts with it.
int backend_read_prefix(git_oid* found, void** data, std::size_t* size, git_object_t* type, git_odb_backend* backend,
                        const git_oid* prefix, std::size_t length) {
  if (length >= GIT_OID_HEXSZ) {
    git_oid_cpy(found, prefix);
    return backend_read(data, size, type, backend, prefix);
  }
  auto* self = reinterpret_cast<LooseBackend*>(backend);
  std::array<char, GIT_OID_HEXSZ + 1> hex{};
  git_oid_fmt(hex.data(), prefix);
  const std::string_view wanted(hex.data(), length);
  // Prefix ab12c is looked for in directory ab, among names starting with 12c. It needs two digits
  // at least, or substr(2) below would throw; libgit2 itself refuses prefixes shorter than
  // GIT_OID_MINPREFIXLEN.
  DIR* dir = ::opendir((self->objects_dir + "/" + std::string(wanted.substr(0, 2))).c_str());
  if (dir == nullptr) return GIT_ENOTFOUND;
  std::string match;
  int matches = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != GIT_OID_HEXSZ - 2 || !name.starts_with(wanted.substr(2))) continue;
    const std::string full = std::string(wanted.substr(0, 2)) + std::string(name);
    if (git_oid_fromstrn(found, full.data(), full.size()) != 0) continue;
    if (++matches > 1) break;
    match = full;
  }
  ::closedir(dir);
  if (matches == 0) return GIT_ENOTFOUND;
  if (matches > 1) {
    git_error_set_str(GIT_ERROR_ODB, "ambiguous short id");
    return GIT_EAMBIGUOUS;
  }
  // Parsed again, since found was scratch space in the loop and a later, rejected name may have
  // overwritten it.
  git_oid_fromstrn(found, match.data(), match.size());
  return backend_read(data, size, type, backend, found);
}

void backend_free(git_odb_backend* backend) { delete reinterpret_cast<LooseBackend*>(backend); }

}  // namespace

// The limit holds for every type here: unlike read_into, this does not read a cut tree or commit
// again.
std::expected<LooseObject, LooseFailure> read_loose_object(const std::string& objects_dir, const GitObjectId& id,
                                                           std::size_t limit) {
  LooseObject object;
  auto header = read_object(loose_path(objects_dir, id), limit, [&](std::size_t n) {
    // One byte more for the NUL that inflate_object appends; pop_back takes it off again.
    object.content.resize(n + 1);
    return object.content.data();
  });
  if (!header) return std::unexpected(std::move(header.error()));
  object.content.pop_back();
  object.type = header->type;
  object.size = header->size;
  return object;
}

namespace {

std::expected<void, std::string> add_backend(git_odb* odb, const std::string& objects_dir, int priority,
                                             bool alternate) {
  auto backend = std::make_unique<LooseBackend>();
  if (git_odb_init_backend(&backend->parent, GIT_ODB_BACKEND_VERSION) < 0)
    return std::unexpected("failed to set up the object reader: " + libgit2_error_text());
  backend->objects_dir = objects_dir;
  backend->parent.read = backend_read;
  backend->parent.read_header = backend_read_header;
  backend->parent.read_prefix = backend_read_prefix;
  backend->parent.free = backend_free;
  const int status = alternate ? git_odb_add_alternate(odb, &backend->parent, priority)
                               : git_odb_add_backend(odb, &backend->parent, priority);
  if (status < 0) return std::unexpected("failed to set up the object reader: " + libgit2_error_text());
  // The database now owns the backend and frees it through backend_free. On the failures above,
  // unique_ptr still does.
  backend.release();
  return {};
}

// git's limit on alternates of alternates.
constexpr int ALTERNATES_DEPTH = 5;

void collect_alternates(const std::string& objects_dir, int depth, std::vector<std::string>& dirs) {
  std::string text;
  if (const int fd = ::open((objects_dir + "/info/alternates").c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); fd >= 0) {
    read_all(fd, 0, text);
    ::close(fd);
  }
  for (const auto line : std::views::split(std::string_view(text), '\n')) {
    const std::string_view path(line.begin(), line.end());
    if (path.empty() || path.front() == '#') continue;
    // With objects_dir /a/objects, the line "../../b/objects" becomes /a/objects/../../b/objects.
    // Nothing normalises it, so the duplicate test below compares spellings.
    std::string dir = path.front() == '/' ? std::string(path) : objects_dir + "/" + std::string(path);
    if (std::ranges::find(dirs, dir) != dirs.end()) continue;
    dirs.push_back(dir);
    if (depth < ALTERNATES_DEPTH) collect_alternates(dirs.back(), depth + 1, dirs);
  }
}

}  // namespace

std::vector<std::string> alternate_object_dirs(const std::string& objects_dir) {
  std::vector<std::string> dirs;
  // Depth 1 is the alternates file of objects_dir itself.
  collect_alternates(objects_dir, 1, dirs);
  return dirs;
}

std::expected<void, std::string> add_loose_backends(git_odb* odb, const std::string& objects_dir, int priority) {
  // The first failure ends the setup; backends added before it stay with odb.
  if (auto added = add_backend(odb, objects_dir, priority, false); !added) return added;
  // As libgit2 adds its own: after the repository's own objects.
  for (const std::string& dir : alternate_object_dirs(objects_dir))
    if (auto added = add_backend(odb, dir, priority, true); !added) return added;
  return {};
}

LooseBlobLimit::LooseBlobLimit(std::size_t limit) {
  blob_limit = limit;
  blob_cut_from.reset();
}

LooseBlobLimit::~LooseBlobLimit() {
  // Goes back to no limit, not to an earlier one, so two of these must not overlap on a thread.
  blob_limit = SIZE_MAX;
  blob_cut_from.reset();
}

// Ask on the thread that did the read, and before the destructor clears the value.
std::optional<std::uint64_t> LooseBlobLimit::cut_from() const { return blob_cut_from; }

}  // namespace dirtally
