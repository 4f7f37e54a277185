/*
 * Compiles the text of one ignore file into patterns plus an index, then answers which line, if
 * one matches, decides an entry. Compilation cuts the content into lines, classifies each kept
 * pattern by the cheapest comparison that can decide it, and builds the index once all patterns
 * are stored. Matching carries one number, best, the highest matching line found so far, through
 * hash lookups first and ordered passes after, so that costly globs numbered below it are never
 * tried. The reach functions answer the coarser question of whether a directory's entries need
 * matching at all. Pattern text is stored once in the rules and referred to by offset; matching
 * leaves the rules unchanged.
 */
#include "ignore/rules.h"

#include <algorithm>
#include <cstring>

#include "ignore/wildmatch.h"

namespace dirtally {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Spaces at the end go, from the first of them on; an escaped byte (a
// space too) ends the run, and a line ending in a lone backslash keeps all.
std::string_view trim_trailing_spaces(std::string_view line) {
  // Start of the current run of spaces, or npos outside one. For "a b  " it is set at 1, cleared
  // by the b and set again at 3, so "a b" remains.
  std::size_t cut = std::string_view::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (cut == std::string_view::npos) cut = i;
      continue;
    }
    if (line[i] == '\\' && ++i == line.size()) return line;
    cut = std::string_view::npos;
  }
  // With cut still npos, substr returns the whole line.
  return line.substr(0, cut);
}

// How many leading bytes hold no wildcard (git's simple_length).
std::size_t literal_length(std::string_view pattern) {
  return static_cast<std::size_t>(std::ranges::find_if(pattern, is_glob_special) - pattern.begin());
}

bool all_stars(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == '*'; });
}

// How a pattern without a slash is matched against a name, and the text it
// is compared with.
IgnoreMatch name_match(std::string_view& pattern) {
  // An empty pattern has literal 0 and size 0 and returns as NameLiteral on the next line, which
  // is what makes the front() below it valid.
  const std::size_t literal = literal_length(pattern);
  if (literal == pattern.size()) return IgnoreMatch::NameLiteral;
  // "*.o" becomes the suffix ".o". A lone "*" also lands here, with an empty text that build_index
  // files under every.
  if (pattern.front() == '*' && literal_length(pattern.substr(1)) == pattern.size() - 1) {
    pattern.remove_prefix(1);
    return IgnoreMatch::NameSuffix;
  }
  // "build*" becomes the prefix "build"; "**" becomes an empty prefix, which means the same as the
  // empty suffix.
  if (all_stars(pattern.substr(literal))) {
    pattern = pattern.substr(0, literal);
    return IgnoreMatch::NamePrefix;
  }
  return IgnoreMatch::NameGlob;
}

// One line, already cut and trimmed.
void add_pattern(IgnoreRules& rules, std::string_view line) {
  IgnorePattern pattern;
  if (line.starts_with('!')) {
    pattern.negated = true;
    line.remove_prefix(1);
  }
  // Done before the search for a slash, so that "foo/" stays a name pattern limited to directories
  // instead of becoming a path.
  if (line.ends_with('/')) {
    pattern.dir_only = true;
    line.remove_suffix(1);
  }
  if (line.find('/') == std::string_view::npos) {
    pattern.match = name_match(line);
  } else {
    // Anchored: the leading slash only says so.
    if (line.starts_with('/')) line.remove_prefix(1);
    pattern.literal = literal_length(line);
    pattern.match = pattern.literal == line.size() ? IgnoreMatch::PathLiteral : IgnoreMatch::PathGlob;
  }
  // An empty name or path is never an entry's.
  if (line.empty() && pattern.match != IgnoreMatch::NameSuffix && pattern.match != IgnoreMatch::NamePrefix) return;
  // Taken before the append, when the size of the text is where this pattern will begin.
  pattern.offset = rules.text.size();
  pattern.length = line.size();
  rules.text.append(line);
  rules.patterns.push_back(pattern);
}

// Folds ASCII only; bytes from 0x80 up pass unchanged, in step with fold_word in hash_key.
constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

bool same_bytes(std::string_view a, std::string_view b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  if (!ignore_case) return a == b;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool starts_with(std::string_view text, std::string_view prefix, bool ignore_case) {
  return text.size() >= prefix.size() && same_bytes(text.substr(0, prefix.size()), prefix, ignore_case);
}

bool ends_with(std::string_view text, std::string_view suffix, bool ignore_case) {
  return text.size() >= suffix.size() && same_bytes(text.substr(text.size() - suffix.size()), suffix, ignore_case);
}

// The path below the rules' directory; false when path is not below it.
bool below_base(const IgnoreRules& rules, std::string_view path, std::string_view& below) {
  if (rules.base.empty()) {
    below = path;
    return true;
  }
  // The size test comes first so that the index is in range, and the slash test keeps base "a/b"
  // from claiming "a/bc/d". The base directory itself is not below its own rules.
  if (path.size() <= rules.base.size() || path[rules.base.size()] != '/' ||
      !starts_with(path, rules.base, rules.ignore_case)) {
    return false;
  }
  below = path.substr(rules.base.size() + 1);
  return true;
}

bool path_glob(const IgnoreRules& rules, std::string_view pattern, std::size_t literal, std::string_view below) {
  if (literal > below.size() || !same_bytes(pattern.substr(0, literal), below.substr(0, literal), rules.ignore_case)) {
    return false;
  }
  const unsigned flags = WILD_PATHNAME | (rules.ignore_case ? WILD_CASEFOLD : WILD_NONE);
  return wildmatch(pattern.substr(literal), below.substr(literal), flags);
}

// Eight bytes at a time; with core.ignoreCase upper-case ASCII letters are
// folded first, all eight at once.
std::uint64_t hash_key(std::string_view key, bool ignore_case) {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t MUL = 0x9E3779B97F4A7C15ULL;
  const auto fold_word = [&](std::uint64_t word) {
    if (!ignore_case) return word;
    const std::uint64_t low = word & (0x7F * ONES);
    // Leaves the top bit set in each byte that holds A to Z. For 'G' (0x47), adding 0x3F gives
    // 0x86, top bit set, so it is at least 'A'; adding 0x25 gives 0x6C, top bit clear, so it is
    // not past 'Z'. Working on seven bits keeps a sum from carrying into the next byte, and ~word
    // rules out non-ASCII bytes.
    const std::uint64_t upper = (low + (0x80 - 'A') * ONES) & ~(low + (0x80 - 'Z' - 1) * ONES) & ~word & (0x80 * ONES);
    // The marker 0x80 shifted by two is 0x20, the bit that turns 'G' (0x47) into 'g' (0x67).
    return word | (upper >> 2);
  };
  // Seeding with the length tells apart keys that differ only by the zero padding of the last
  // word.
  std::uint64_t hash = key.size() * MUL;
  const char* at = key.data();
  std::size_t left = key.size();
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    hash = (hash ^ fold_word(word)) * MUL;
    // A multiplication carries changes only upwards, while the table picks its slot by the low
    // bits, so high bits are mixed back down.
    hash ^= hash >> 29;
  }
  // Zero first, since the copy fills only the remaining 0 to 7 bytes.
  std::uint64_t word = 0;
  std::memcpy(&word, at, left);
  hash = (hash ^ fold_word(word)) * MUL;
  return hash ^ (hash >> 32);
}

// A cheap filter value, cut to one byte: "build" gives 5 * 37 + 100 = 285, which wraps to 29.
// Different keys may share a mark, which costs a needless lookup but never loses a match. The last
// byte is folded as in hash_key, or a name in another case would be turned away.
unsigned char key_mark(std::string_view key, bool ignore_case) {
  const char last = key.empty() ? '\0' : key.back();
  return static_cast<unsigned char>(key.size() * 37 + static_cast<unsigned char>(ignore_case ? fold(last) : last));
}

// The view points into rules.text and ends with it. The index stores offsets instead of views so
// that it stays valid when the rules are moved or copied.
std::string_view text_of(const IgnoreRules& rules, std::uint32_t offset, std::uint32_t length) {
  return std::string_view(rules.text).substr(offset, length);
}

std::string_view text_of(const IgnoreRules& rules, const IgnorePattern& pattern) {
  return std::string_view(rules.text).substr(pattern.offset, pattern.length);
}

void raise(IgnoreBest& best, std::uint32_t number, bool dir_only) {
  best.dirs = std::max(best.dirs, number);
  if (!dir_only) best.others = std::max(best.others, number);
}

std::uint32_t pick(const IgnoreBest& best, bool is_dir) { return is_dir ? best.dirs : best.others; }

// The slot of key: its own, or the free one where it would go.
template <class Table>
auto& slot_of(Table& table, const IgnoreRules& rules, std::string_view key, std::uint64_t hash) {
  // Needs a non-empty table whose size is a power of two; the mask then stands in for a modulo.
  const std::size_t mask = table.slots.size() - 1;
  // Linear probing ends because fill_table leaves at least half of the slots free. The stored hash
  // is compared first, so the text is read only for a likely hit.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    auto& slot = table.slots[i];
    if (!slot.used) return slot;
    if (slot.hash == hash && same_bytes(text_of(rules, slot.offset, slot.length), key, rules.ignore_case)) {
      return slot;
    }
  }
}

// The key of a line in its table: the whole text, or for an extension too.
void fill_table(IgnoreKeyTable& table, const IgnoreRules& rules, const std::vector<std::uint32_t>& numbers) {
  if (numbers.empty()) return;
  // Sized for all lines before the first insertion, so nothing is rehashed: three lines need six
  // slots and get eight. Duplicate keys only leave the table emptier.
  std::size_t size = 4;
  while (size < numbers.size() * 2) size *= 2;
  table.slots.resize(size);
  for (const std::uint32_t number : numbers) {
    const IgnorePattern& pattern = rules.patterns[number - 1];
    const std::string_view key = text_of(rules, pattern);
    const std::uint64_t hash = hash_key(key, rules.ignore_case);
    IgnoreKeyTable::Slot& slot = slot_of(table, rules, key, hash);
    // A repeated key keeps the text of its first line, and only its best numbers move on to the
    // later one.
    if (!slot.used) {
      slot.used = true;
      slot.hash = hash;
      slot.offset = static_cast<std::uint32_t>(pattern.offset);
      slot.length = static_cast<std::uint32_t>(pattern.length);
    }
    raise(slot.best, number, pattern.dir_only);
    table.marks.add(key_mark(key, rules.ignore_case));
  }
}

// The marks test is also what protects empty tables: they have no marks, so slot_of is not reached
// with zero slots.
const IgnoreBest* find_key(const IgnoreKeyTable& table, const IgnoreRules& rules, std::string_view key) {
  if (!table.marks.has(key_mark(key, rules.ignore_case))) return nullptr;
  const IgnoreKeyTable::Slot& slot = slot_of(table, rules, key, hash_key(key, rules.ignore_case));
  return slot.used ? &slot.best : nullptr;
}

// "*.ext": a suffix that is an extension, so the name's last dot finds it.
bool is_extension(std::string_view suffix) {
  // ".o" qualifies; ".tar.gz" does not, because the last dot of "x.tar.gz" would look up ".gz" and
  // miss it. Such endings go to the suffix pass.
  return suffix.starts_with('.') && suffix.find('.', 1) == std::string_view::npos;
}

// The literal parts of a name glob; nothing where a trailing lone backslash
// makes the glob odd.
IgnoreGlobHint glob_hint(std::string_view glob) {
  IgnoreGlobHint hint;
  std::string run;
  bool at_start = true, classes = false;
  // Closes the literal run before a wildcard. For "a*bc?d" this gives start "a" and run "bc", and
  // the final "d" becomes the end.
  const auto end_run = [&] {
    if (at_start) hint.start = run;
    if (!classes && run.size() > hint.run.size()) hint.run = run;
    at_start = false;
    run.clear();
  };
  for (std::size_t i = 0; i < glob.size(); ++i) {
    const char c = glob[i];
    if (c == '\\') {
      if (++i == glob.size()) return {};
      run += glob[i];
    } else if (c == '*' || c == '?' || c == '[') {
      end_run();
      // Set after end_run, so the run just before the class still counts. From here on the loop
      // also collects the bytes listed inside the class, which a name need not contain, so no
      // later run is used.
      classes = classes || c == '[';
    } else {
      run += c;
    }
  }
  // No wildcard was met, only escapes; the empty hint lets every name through to the glob matcher.
  if (at_start) return {};
  if (!classes) {
    hint.end = run;
    if (run.size() > hint.run.size()) hint.run = run;
  }
  return hint;
}

// A necessary test, not a sufficient one: "ab*ba" lets the name "aba" through, and the glob then
// rejects it. The search for run is skipped when start or end is already as long, as it would add
// little.
bool hint_allows(const IgnoreGlobHint& hint, std::string_view name) {
  return name.starts_with(hint.start) && name.ends_with(hint.end) &&
         (hint.run.size() <= std::max(hint.start.size(), hint.end.size()) ||
          name.find(hint.run) != std::string_view::npos);
}

// Adds both cases of a letter, so that matching can test the name's raw byte without folding it.
void add_folded(IgnoreByteSet& set, char c, bool ignore_case) {
  set.add(static_cast<unsigned char>(c));
  if (ignore_case) {
    set.add(static_cast<unsigned char>(fold(c)));
    if (c >= 'a' && c <= 'z') set.add(static_cast<unsigned char>(c - 'a' + 'A'));
  }
}

void build_index(IgnoreRules& rules) {
  IgnoreIndex& index = rules.index;
  std::vector<std::uint32_t> names, extensions, paths;
  for (std::uint32_t number = 1; number <= rules.patterns.size(); ++number) {
    const IgnorePattern& pattern = rules.patterns[number - 1];
    switch (pattern.match) {
      case IgnoreMatch::NameLiteral:
        names.push_back(number);
        break;
      case IgnoreMatch::NameSuffix:
      case IgnoreMatch::NamePrefix:
        // An empty text comes from "*" or "**". It must be caught before the branches below, which
        // read the text's first or last byte.
        if (pattern.length == 0) {
          raise(index.every, number, pattern.dir_only);
        } else if (pattern.match == IgnoreMatch::NamePrefix) {
          index.prefixes.push_back({number, pattern.dir_only});
          add_folded(index.prefix_starts, text_of(rules, pattern).front(), rules.ignore_case);
        } else if (is_extension(text_of(rules, pattern))) {
          extensions.push_back(number);
        } else {
          index.suffixes.push_back({number, pattern.dir_only});
          add_folded(index.suffix_ends, text_of(rules, pattern).back(), rules.ignore_case);
        }
        break;
      case IgnoreMatch::NameGlob:
        index.name_globs.push_back({number, pattern.dir_only});
        // The hint is compared byte for byte, so with ignore_case an empty one is stored to keep
        // the positions paired with name_globs.
        index.name_glob_hints.push_back(rules.ignore_case ? IgnoreGlobHint{} : glob_hint(text_of(rules, pattern)));
        break;
      case IgnoreMatch::PathLiteral:
        paths.push_back(number);
        index.has_paths = true;
        break;
      case IgnoreMatch::PathGlob:
        index.path_globs.push_back({number, pattern.dir_only});
        index.has_paths = true;
        break;
    }
  }
  fill_table(index.names, rules, names);
  fill_table(index.extensions, rules, extensions);
  fill_table(index.paths, rules, paths);
  // The loop above filled these in file order; first_match relies on descending numbers to stop
  // early.
  for (auto* lines : {&index.suffixes, &index.prefixes, &index.name_globs, &index.path_globs}) {
    std::ranges::reverse(*lines);
  }
  // Reversed together with name_globs, or hint i would belong to another glob.
  std::ranges::reverse(index.name_glob_hints);
}

// One pass over lines, last first, that stops at the first one numbered
// below best or matching (which then becomes best).
template <class Test>
void first_match(const IgnoreRules& rules, const std::vector<IgnoreIndex::Line>& lines, bool is_dir,
                 std::uint32_t& best, Test test) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::uint32_t number = lines[i].number;
    // Numbers fall from here on, so no later element could beat best either.
    if (number <= best) return;
    // Skips the line without ending the pass, since an earlier line may still match something that
    // is not a directory.
    if (lines[i].dir_only && !is_dir) continue;
    const IgnorePattern& pattern = rules.patterns[number - 1];
    if (test(i, pattern, text_of(rules, pattern))) {
      best = number;
      return;
    }
  }
}

void raise_from(std::uint32_t& best, const IgnoreBest* found, bool is_dir) {
  if (found) best = std::max(best, pick(*found, is_dir));
}

// Whether paths that start with a and with b can agree: the shorter is a
// start of the longer.
bool starts_agree(std::string_view a, std::string_view b, bool ignore_case) {
  const std::size_t common = std::min(a.size(), b.size());
  return same_bytes(a.substr(0, common), b.substr(0, common), ignore_case);
}

}  // namespace

// The base is normalized first because below_base expects its separator right after base.size()
// bytes. The content need not outlive the call, as kept patterns are copied into the rules.
IgnoreRules compile_ignore_rules(std::string_view content, std::string_view base, const IgnoreOptions& options) {
  IgnoreRules rules;
  while (base.starts_with('/')) base.remove_prefix(1);
  while (base.ends_with('/')) base.remove_suffix(1);
  rules.base = base;
  rules.ignore_case = options.ignore_case;
  if (content.starts_with(UTF8_BOM)) content.remove_prefix(UTF8_BOM.size());
  while (!content.empty()) {
    const std::size_t eol = content.find('\n');
    std::string_view line = content.substr(0, eol);
    content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);
    // Also ensures that back() on the next line has a byte to read. Lines that become empty later,
    // such as "\r" or only spaces, are dropped by add_pattern.
    if (line.empty() || line.front() == '#') continue;
    if (line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, line.find('\0'));
    add_pattern(rules, trim_trailing_spaces(line));
  }
  // Must come last: the index refers to patterns by number and to text by offset, so a pattern
  // added afterwards would not be found.
  build_index(rules);
  return rules;
}

IgnoreVerdict match_ignore_rules(const IgnoreRules& rules, std::string_view path, std::string_view name, bool is_dir) {
  return match_ignore_lines(rules, path, name, is_dir, true);
}

// The name is passed as the path too, which is harmless because paths is false and the path is not
// looked at.
IgnoreVerdict match_ignore_names(const IgnoreRules& rules, std::string_view name, bool is_dir) {
  return match_ignore_lines(rules, name, name, is_dir, false);
}

IgnoreVerdict match_ignore_lines(const IgnoreRules& rules, std::string_view path, std::string_view name, bool is_dir,
                                 bool paths) {
  const IgnoreIndex& index = rules.index;
  const bool fold_case = rules.ignore_case;
  std::uint32_t best = pick(index.every, is_dir);
  raise_from(best, find_key(index.names, rules, name), is_dir);
  // A name such as ".log" has its last dot at 0, so the whole name is the key and "*.log" matches
  // it.
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    raise_from(best, find_key(index.extensions, rules, name.substr(dot)), is_dir);
  }
  // A walk's names are never empty, but a caller's may be (a path that ends
  // in '/'); no literal suffix or prefix matches that.
  if (!name.empty() && index.suffix_ends.has(static_cast<unsigned char>(name.back()))) {
    first_match(rules, index.suffixes, is_dir, best, [&](std::size_t, const IgnorePattern&, std::string_view text) {
      return ends_with(name, text, fold_case);
    });
  }
  if (!name.empty() && index.prefix_starts.has(static_cast<unsigned char>(name.front()))) {
    first_match(rules, index.prefixes, is_dir, best, [&](std::size_t, const IgnorePattern&, std::string_view text) {
      return starts_with(name, text, fold_case);
    });
  }
  first_match(rules, index.name_globs, is_dir, best, [&](std::size_t i, const IgnorePattern&, std::string_view text) {
    return hint_allows(index.name_glob_hints[i], name) && wildmatch(text, name, fold_case ? WILD_CASEFOLD : WILD_NONE);
  });
  std::string_view below;
  // The paths below are the entry's path relative to the rules' directory, the form in which path
  // patterns are stored.
  if (paths && index.has_paths && below_base(rules, path, below)) {
    raise_from(best, find_key(index.paths, rules, below), is_dir);
    first_match(rules, index.path_globs, is_dir, best,
                [&](std::size_t, const IgnorePattern& pattern, std::string_view text) {
                  return path_glob(rules, text, pattern.literal, below);
                });
  }
  // Numbers start at 1, so 0 means that nothing matched; otherwise subtracting one gives the
  // pattern's index.
  if (best == 0) return IgnoreVerdict::None;
  return rules.patterns[best - 1].negated ? IgnoreVerdict::Included : IgnoreVerdict::Ignored;
}

bool ignore_paths_reach(const IgnoreRules& rules, std::string_view dir) {
  if (!rules.index.has_paths) return false;
  // The entries' paths below the base start with this.
  std::string_view start;
  if (!rules.base.empty()) {
    if (dir.size() < rules.base.size() || !starts_with(dir, rules.base, rules.ignore_case)) return false;
    if (dir.size() > rules.base.size() && dir[rules.base.size()] != '/') return false;
    // With base "a/b", dir "a/b/c" gives "c". When dir is the base itself, min keeps the position
    // in range and start is empty.
    start = dir.substr(std::min(dir.size(), rules.base.size() + 1));
  } else {
    start = dir;
  }
  // An entry's path is start + '/' + its name, or its name at the base.
  if (start.empty()) return true;
  for (const IgnorePattern& pattern : rules.patterns) {
    if (pattern.match != IgnoreMatch::PathLiteral && pattern.match != IgnoreMatch::PathGlob) continue;
    const std::string_view text = text_of(rules, pattern);
    const std::string_view literal = pattern.match == IgnoreMatch::PathLiteral ? text : text.substr(0, pattern.literal);
    // Tried first, so that the size comparison below is between texts where one begins the other.
    if (!starts_agree(start, literal, rules.ignore_case)) continue;
    // A plain path names one entry, which is below dir only if it is longer.
    if (literal.size() > start.size() ? literal[start.size()] == '/' : pattern.match == IgnoreMatch::PathGlob) {
      return true;
    }
  }
  return false;
}

bool ignore_rules_reach(const IgnoreRules& rules, std::string_view dir) {
  const IgnoreIndex& index = rules.index;
  // Looking at dirs is enough, because raise updates it for every line, directory-only or not.
  if (index.every.dirs != 0 || !index.names.slots.empty() || !index.extensions.slots.empty() ||
      !index.suffixes.empty() || !index.prefixes.empty() || !index.name_globs.empty()) {
    return true;
  }
  return ignore_paths_reach(rules, dir);
}

// For callers without the last component at hand; a path with no slash is its own name.
IgnoreVerdict match_ignore_rules(const IgnoreRules& rules, std::string_view path, bool is_dir) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return match_ignore_rules(rules, path, name, is_dir);
}

}  // namespace dirtally
