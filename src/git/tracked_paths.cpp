#include <algorithm>

#include "git/index.h"
#include "git/tracked_offsets.h"

namespace dirtally {

namespace {

// The first position in [low, high) where pred turns false; pred must be
// true for a prefix of the positions and false after it.
template <class Pred>
std::uint32_t first_false(std::uint32_t low, std::uint32_t high, Pred pred) {
  while (low < high) {
    // Written this way because low + high could overflow 32 bits.
    std::uint32_t middle = low + (high - low) / 2;
    if (pred(middle)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Byte order of two short names, compared in line: they differ early.
bool less(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  return a.size() < b.size();
}

// Whether rest lies below the directory name, that is, starts with "name/".
bool below(std::string_view rest, std::string_view name) {
  // The size test keeps the index in range. For "src", "src/a" passes and "srcs" does not.
  return rest.size() > name.size() && rest[name.size()] == '/' && rest.starts_with(name);
}

// Whether rest sorts before every path below the directory name.
bool before_dir(std::string_view rest, std::string_view name) {
  std::string_view head = rest.substr(0, name.size());
  if (head != name) return head < name;
  // "a.c" sorts before "a/x" because '.' is less than '/', while "a0" sorts after. The cast keeps
  // bytes from 0x80 up above '/' where char is signed.
  return rest.size() == name.size() || static_cast<unsigned char>(rest[name.size()]) < '/';
}

}  // namespace

std::string_view TrackedRange::rest(std::uint32_t entry) const {
  std::uint32_t start = offsets_[entry] & TRACKED_OFFSET_MASK;
  // The end is the next entry's offset, whose own gitlink bit has to be masked off as well.
  std::uint32_t end = offsets_[entry + 1] & TRACKED_OFFSET_MASK;
  return {arena_ + start + prefix_, end - start - prefix_};
}

bool TrackedRange::is_gitlink(std::uint32_t entry) const { return (offsets_[entry] & TRACKED_GITLINK) != 0; }

std::uint32_t TrackedRange::lower_bound(std::string_view name) const {
  return first_false(first_, last_, [&](std::uint32_t entry) { return less(rest(entry), name); });
}

TrackedRange TrackedRange::sub_range(std::string_view name) const {
  TrackedRange child = *this;
  // With "a.c", "a/x", "a/y" and "ab", sub_range("a") gets first_ 1 and last_ 3, and "a/x" then
  // reads as "x". The second search starts at the first result because below() is false for the
  // entries before it. A directory with no tracked paths gives an empty range.
  child.first_ = first_false(first_, last_, [&](std::uint32_t entry) { return before_dir(rest(entry), name); });
  child.last_ = first_false(child.first_, last_, [&](std::uint32_t entry) { return below(rest(entry), name); });
  child.prefix_ = prefix_ + static_cast<std::uint32_t>(name.size()) + 1;
  return child;
}

bool TrackedRange::contains_file(std::string_view name) const {
  std::uint32_t entry = lower_bound(name);
  return entry < last_ && rest(entry) == name && !is_gitlink(entry);
}

bool TrackedRange::contains_gitlink(std::string_view name) const {
  std::uint32_t entry = lower_bound(name);
  return entry < last_ && rest(entry) == name && is_gitlink(entry);
}

std::optional<TrackedFile> TrackedRange::tracked_file(std::string_view name) const {
  if (modes_ == nullptr) return std::nullopt;
  std::uint32_t entry = lower_bound(name);
  if (entry == last_ || rest(entry) != name || is_gitlink(entry)) return std::nullopt;
  return TrackedFile{modes_[entry], stats_ == nullptr ? nullptr : &stats_[entry]};
}

TrackedRange TrackedPaths::root() const {
  TrackedRange range;
  range.arena_ = arena_.data();
  range.offsets_ = offsets_.data();
  range.modes_ = modes_.empty() ? nullptr : modes_.data();
  range.stats_ = stats_.empty() ? nullptr : stats_.data();
  range.last_ = static_cast<std::uint32_t>(size());
  return range;
}

std::string_view TrackedPaths::path(std::size_t i) const {
  std::uint32_t start = offsets_[i] & TRACKED_OFFSET_MASK;
  std::uint32_t end = offsets_[i + 1] & TRACKED_OFFSET_MASK;
  return {arena_.data() + start, end - start};
}

bool TrackedPaths::is_gitlink(std::size_t i) const { return (offsets_[i] & TRACKED_GITLINK) != 0; }

// Git's ce_match_stat_basic with its defaults (ctime, the inode and the
// owner checked) and nanoseconds, and its test for a racily clean entry.
bool TrackedPaths::unchanged(const IndexEntryStat& entry, const struct stat& st) const {
  const auto low = [](auto value) { return static_cast<std::uint32_t>(value); };
  if (!entry.trusted || !S_ISREG(st.st_mode) || (entry.mode & S_IFMT) != S_IFREG) return false;
  if (entry.size != low(st.st_size) || entry.ino != low(st.st_ino)) return false;
  if (entry.uid != low(st.st_uid) || entry.gid != low(st.st_gid)) return false;
  if (entry.mtime_sec != low(st.st_mtim.tv_sec) || entry.mtime_nsec != low(st.st_mtim.tv_nsec)) return false;
  if (entry.ctime_sec != low(st.st_ctim.tv_sec) || entry.ctime_nsec != low(st.st_ctim.tv_nsec)) return false;
  // Changed in the second the index was written, or after: the stat data
  // cannot tell (git built without nanoseconds draws the line here too).
  return entry.mtime_sec < low(written_.tv_sec);
}

}  // namespace dirtally
