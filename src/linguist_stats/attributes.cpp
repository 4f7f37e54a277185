/*
 * Compiles attribute files into compact rules that keep what can affect the linguist attributes,
 * and answers lookups of paths against them. Compiling parses the text into lines, works out which
 * macros lead to a linguist attribute, and stores states, patterns and values as ranges into
 * arrays shared through AttributeRules. A lookup goes through the info rules, then the file's own
 * directory, then each parent up to the top, reading lines from last to first; the first decision
 * for an attribute stands. The raw states are then turned into flags and a language.
 */
#include "linguist_stats/attributes.h"

#include <algorithm>
#include <map>
#include <set>

#include "detect/strategies.h"
#include "ignore/wildmatch.h"

namespace dirtally::linguist_stats {
namespace {

// The carriage return counts as blank so that a CRLF line does not leave one stuck to its last
// attribute.
constexpr std::string_view BLANK = " \t\r\n";
constexpr std::string_view MACRO_PREFIX = "[attr]";
constexpr std::size_t MAX_LINE_LENGTH = 2048;
constexpr std::size_t MAX_FILE_SIZE = 100 * 1024 * 1024;
// Goes through the same parser as the files and ranks last, so a file can define binary anew.
constexpr std::string_view BUILTIN_MACROS = "[attr]binary -diff -merge -text\n";

// value is filled for name=value alone; "-name" gives Unset and "!name" gives Unspecified.
struct RawState {
  std::string name;
  AttributeState state = AttributeState::Unspecified;
  std::string value;
};

struct RawLine {
  bool macro = false;
  std::string pattern;  // or the macro's name
  std::vector<RawState> states;
};

// Gives text.size() rather than npos at the end, so callers can compare with the size and take
// substrings without a special case.
std::size_t span_of(std::string_view text, std::size_t from, std::string_view set) {
  const std::size_t end = text.find_first_not_of(set, from);
  return end == std::string_view::npos ? text.size() : end;
}

std::size_t span_until(std::string_view text, std::size_t from, std::string_view set) {
  const std::size_t end = text.find_first_of(set, from);
  return end == std::string_view::npos ? text.size() : end;
}

// git's attr_name_valid: [-._0-9A-Za-z], not starting with '-'.
bool valid_name(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  return std::ranges::all_of(name, [](char c) {
    return c == '-' || c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
  });
}

// git's unquote_c_style: the text between the quotes, and where the text
// after the closing quote starts; nothing when it is not well quoted.
std::optional<std::string> unquote(std::string_view line, std::size_t& at) {
  std::string out;
  // at stands on the opening quote and moves only on success, so after a failure the caller can
  // still read the word from the quote on.
  std::size_t i = at + 1;
  while (true) {
    const std::size_t stop = span_until(line, i, "\"\\");
    out.append(line.substr(i, stop - i));
    if (stop == line.size()) return std::nullopt;
    i = stop + 1;
    if (line[stop] == '"') {
      at = i;
      return out;
    }
    if (i == line.size()) return std::nullopt;
    char c = line[i++];
    switch (c) {
      case 'a':
        c = '\a';
        break;
      case 'b':
        c = '\b';
        break;
      case 'f':
        c = '\f';
        break;
      case 'n':
        c = '\n';
        break;
      case 'r':
        c = '\r';
        break;
      case 't':
        c = '\t';
        break;
      case 'v':
        c = '\v';
        break;
      case '\\':
      case '"':
        break;
      case '0':
      case '1':
      case '2':
      case '3': {
        // Three octal digits, the first at most 3, keep the value within a byte: \303 gives 3*64 +
        // 0*8 + 3 = 195, and \377 gives 255.
        int value = c - '0';
        for (int digit = 0; digit < 2; ++digit) {
          if (i == line.size() || line[i] < '0' || line[i] > '7') return std::nullopt;
          value = value * 8 + (line[i++] - '0');
        }
        c = static_cast<char>(value);
        break;
      }
      default:
        return std::nullopt;
    }
    out += c;
  }
}

// The states after the pattern; nothing when one has an invalid name, which
// drops the line.
std::optional<std::vector<RawState>> parse_states(std::string_view line, std::size_t at) {
  // An empty list is a valid result, for a pattern with no attributes; it differs from nullopt,
  // which rejects the line.
  std::vector<RawState> out;
  at = span_of(line, at, BLANK);
  while (at < line.size()) {
    const std::size_t end = span_until(line, at, BLANK);
    std::string_view token = line.substr(at, end - at);
    RawState state;
    const std::size_t equals = token.find('=');
    // The token is never empty, since at stands on a non-blank byte, so front() has something to
    // read. The prefix is tested before '=', so "-a=b" unsets a and its value is dropped.
    if (token.front() == '-' || token.front() == '!') {
      state.state = token.front() == '-' ? AttributeState::Unset : AttributeState::Unspecified;
      token.remove_prefix(1);
      // equals was found before the prefix went, hence the minus one: in "-text=x" it is 5, and
      // the first 4 bytes of "text=x" are the name.
      token = token.substr(0, equals == std::string_view::npos ? token.size() : equals - 1);
    } else if (equals == std::string_view::npos) {
      state.state = AttributeState::Set;
    } else {
      state.state = AttributeState::Value;
      state.value = token.substr(equals + 1);
      token = token.substr(0, equals);
    }
    if (!valid_name(token)) return std::nullopt;
    state.name = token;
    out.push_back(std::move(state));
    at = span_of(line, end, BLANK);
  }
  return out;
}

std::optional<RawLine> parse_line(std::string_view line, bool macros_allowed) {
  std::size_t at = span_of(line, 0, BLANK);
  if (at == line.size() || line[at] == '#') return std::nullopt;
  if (line.size() >= MAX_LINE_LENGTH) return std::nullopt;
  RawLine out;
  std::optional<std::string> quoted;
  if (line[at] == '"') quoted = unquote(line, at);
  if (quoted) {
    // git keeps the pattern as a C string.
    out.pattern = quoted->substr(0, quoted->find('\0'));
  } else {
    // Also reached when unquoting failed: the word is then taken as written, with its opening
    // quote as part of the pattern.
    const std::size_t end = span_until(line, at, BLANK);
    out.pattern = line.substr(at, end - at);
    at = end;
  }
  // A bare "[attr]" has no name attached and stays an ordinary pattern.
  if (out.pattern.size() > MACRO_PREFIX.size() && out.pattern.starts_with(MACRO_PREFIX)) {
    if (!macros_allowed) return std::nullopt;
    const std::string_view rest = std::string_view(out.pattern).substr(MACRO_PREFIX.size());
    const std::size_t start = span_of(rest, 0, BLANK);
    // Blanks can occur here only if the pattern was quoted; the first word is the name and what
    // follows it inside the quotes is ignored.
    const std::string name(rest.substr(start, span_until(rest, start, BLANK) - start));
    if (!valid_name(name)) return std::nullopt;
    out.macro = true;
    out.pattern = name;
  }
  auto states = parse_states(line, at);
  if (!states) return std::nullopt;
  out.states = std::move(*states);
  if (!out.macro && out.pattern.starts_with('!')) return std::nullopt;
  return out;
}

std::vector<RawLine> parse_file(std::string_view content, bool macros_allowed) {
  std::vector<RawLine> out;
  if (content.size() >= MAX_FILE_SIZE) return out;
  // Everything from the first NUL byte on is ignored.
  content = content.substr(0, content.find('\0'));
  while (!content.empty()) {
    const std::size_t eol = content.find('\n');
    if (auto line = parse_line(content.substr(0, eol), macros_allowed)) out.push_back(std::move(*line));
    content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);
  }
  return out;
}

// Gives directories the form that lookups cut from a path: "/src/" becomes "src", and "/" becomes
// the empty name of the top.
std::string_view trim_slashes(std::string_view dir) {
  while (dir.starts_with('/')) dir.remove_prefix(1);
  while (dir.ends_with('/')) dir.remove_suffix(1);
  return dir;
}

// The attributes a lookup follows: the linguist ones, then the macros that
// lead to them, by name.
struct Tracked {
  // Linguist attributes get the numbers from 0 up and macros those after; the same number indexes
  // AttributeRules::macros and a lookup's slots.
  std::map<std::string, std::uint32_t> index;
  // The pointers lead into the parsed lines, which must stay alive and unmoved while this is in
  // use.
  std::map<std::string, const RawLine*> macros;  // the winning definition of each macro
};

Tracked track(const std::vector<const std::vector<RawLine>*>& macro_files) {
  Tracked out;
  // Highest precedence first: the first definition seen wins.
  for (const auto* file : macro_files)
    for (auto line = file->rbegin(); line != file->rend(); ++line)
      if (line->macro) out.macros.emplace(line->pattern, &*line);
  for (std::size_t i = 0; i < LINGUIST_ATTRIBUTES; ++i)
    out.index.emplace(std::string(LINGUIST_ATTRIBUTE_NAMES[i]), static_cast<std::uint32_t>(i));
  // Repeats until a pass adds nothing, because a macro can name one that sorts after it. If a sets
  // b and b sets a linguist attribute, the first pass adds b, the second adds a, and the third
  // ends the loop.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [name, line] : out.macros) {
      if (out.index.contains(name)) continue;
      if (std::ranges::any_of(line->states, [&](const RawState& s) { return out.index.contains(s.name); })) {
        out.index.emplace(name, static_cast<std::uint32_t>(out.index.size()));
        grew = true;
      }
    }
  }
  return out;
}

// The tracked states of a line, added to the rules; how many.
std::uint32_t add_states(AttributeRules& rules, const Tracked& tracked, const RawLine& line) {
  std::uint32_t count = 0;
  for (const auto& raw : line.states) {
    const auto found = tracked.index.find(raw.name);
    if (found == tracked.index.end()) continue;
    // The offset has to be taken before the value is appended below. Offsets, unlike pointers,
    // stay right when the text grows.
    AttributeRules::State state{found->second, raw.state, static_cast<std::uint32_t>(rules.text.size()),
                                static_cast<std::uint32_t>(raw.value.size())};
    rules.text += raw.value;
    rules.states.push_back(state);
    ++count;
  }
  return count;
}

// git's parse_path_pattern, for a pattern that is neither negative nor a
// directory's.
AttributeRules::Pattern compile_pattern(AttributeRules& rules, std::string_view pattern) {
  AttributeRules::Pattern out;
  // Must be decided before a leading slash is removed: "/foo" matches from the base directory
  // only, while "foo" matches a name at any depth below it.
  out.name_only = pattern.find('/') == std::string_view::npos;
  out.ends_with =
      pattern.starts_with('*') && std::ranges::none_of(pattern.substr(1), [](char c) { return is_glob_special(c); });
  if (!out.name_only && pattern.starts_with('/')) pattern.remove_prefix(1);
  out.literal = static_cast<std::uint32_t>(std::ranges::find_if(pattern, is_glob_special) - pattern.begin());
  out.offset = static_cast<std::uint32_t>(rules.text.size());
  out.length = static_cast<std::uint32_t>(pattern.size());
  rules.text += pattern;
  return out;
}

void add_frame(AttributeRules& rules, const Tracked& tracked, std::string_view base,
               const std::vector<RawLine>& lines) {
  AttributeRules::Frame frame;
  frame.base = base;
  for (const auto& line : lines) {
    // Macros are definitions, not lines; "dir/" never matches a file.
    if (line.macro || line.pattern.ends_with('/')) continue;
    // Read before add_states appends, so that first and count mark exactly this line's run of
    // states.
    const auto first = static_cast<std::uint32_t>(rules.states.size());
    const std::uint32_t count = add_states(rules, tracked, line);
    if (count == 0) continue;
    frame.lines.push_back({compile_pattern(rules, line.pattern), first, count});
  }
  // Without a line that matters no frame is stored, so has_linguist_rules can tell from the frames
  // alone whether a lookup is worthwhile.
  if (frame.lines.empty()) return;
  rules.frames.push_back(std::move(frame));
}

// git's match_basename and match_pathname.
bool matches(const AttributeRules& rules, const AttributeRules::Pattern& pattern, std::string_view base,
             std::string_view path, std::string_view name) {
  const std::string_view text(rules.text.data() + pattern.offset, pattern.length);
  if (pattern.name_only) {
    if (pattern.literal == text.size()) return name == text;
    // "*.rs" becomes a test for the suffix ".rs", and a lone "*" one for the empty suffix, which
    // every name has.
    if (pattern.ends_with) return name.ends_with(text.substr(1));
    return wildmatch(text, name, WILD_NONE);
  }
  if (!base.empty()) {
    // The slash test keeps base "src" from taking "srcx/a.c"; the size test before it keeps the
    // index in range.
    if (path.size() < base.size() + 1 || path[base.size()] != '/' || !path.starts_with(base)) return false;
    path.remove_prefix(base.size() + 1);
  }
  if (pattern.literal > path.size() || path.substr(0, pattern.literal) != text.substr(0, pattern.literal)) return false;
  // The literal part was compared above and is the whole pattern, so equal lengths mean equal
  // paths.
  if (pattern.literal == text.size()) return path.size() == text.size();
  return wildmatch(text.substr(pattern.literal), path.substr(pattern.literal), WILD_PATHNAME);
}

// The answer so far for one tracked attribute or macro. decided is kept apart from the value
// because "!name" is a decision too, and stops rules of lower precedence from setting the
// attribute.
struct Slot {
  bool decided = false;
  AttributeValue value;
};

// git's fill_one: each state of the line, last first, decides its
// attribute unless a line before did; a macro set expands in place.
void fill(const AttributeRules& rules, std::span<Slot> slots, std::uint32_t first, std::uint32_t count,
          std::size_t& left) {
  // Last first, so with a macro m that sets x, "m -x" leaves x unset, while "-x m" leaves it set.
  for (std::uint32_t i = first + count; left > 0 && i > first; --i) {
    const AttributeRules::State& state = rules.states[i - 1];
    Slot& slot = slots[state.attribute];
    if (slot.decided) continue;
    // Marked before the macro expands, so macros that name each other end: each nested call needs
    // a slot not yet decided.
    slot.decided = true;
    slot.value = {state.state, std::string_view(rules.text.data() + state.offset, state.length)};
    --left;
    const AttributeRules::Macro& macro = rules.macros[state.attribute];
    // Only a plain set expands; "-m", "!m" and "m=value" settle the macro's own slot and leave its
    // states alone.
    if (macro.defined && state.state == AttributeState::Set)
      fill(rules, slots, macro.first_state, macro.state_count, left);
  }
}

void fill_frame(const AttributeRules& rules, const AttributeRules::Frame& frame, std::string_view path,
                std::string_view name, std::span<Slot> slots, std::size_t& left) {
  // Later lines override earlier ones, hence the reverse order; once no slot is open the remaining
  // patterns are not tried.
  for (auto line = frame.lines.rbegin(); left > 0 && line != frame.lines.rend(); ++line)
    if (matches(rules, line->pattern, frame.base, path, name))
      fill(rules, slots, line->first_state, line->state_count, left);
}

// Any value but the exact text "false" counts as true, even "0" or an empty one.
bool truthy(const AttributeValue& value) {
  return value.state == AttributeState::Set || (value.state == AttributeState::Value && value.value != "false");
}

// Keeps "nothing said" apart from an explicit false, so the caller can fall back on its own
// judgement.
std::optional<bool> boolean(const AttributeValue& value) {
  if (value.state == AttributeState::Unspecified) return std::nullopt;
  return truthy(value);
}

}  // namespace

AttributeRules compile_attribute_rules(std::span<const AttributeFile> files, std::string_view info) {
  const std::vector<RawLine> info_lines = parse_file(info, true);
  const std::vector<RawLine> builtin = parse_file(BUILTIN_MACROS, true);
  std::vector<std::pair<std::string_view, std::vector<RawLine>>> parsed;
  const std::vector<RawLine>* top = nullptr;
  for (const auto& file : files) {
    const std::string_view dir = trim_slashes(file.directory);
    // Only the top directory may define macros, besides the info text and the built-in ones;
    // elsewhere such lines are dropped.
    parsed.emplace_back(dir, parse_file(file.content, dir.empty()));
  }
  // Taken once parsed is complete, since adding to it may move its elements and leave top
  // dangling.
  for (const auto& [dir, lines] : parsed)
    if (dir.empty()) top = &lines;
  // In order of precedence, as track() expects: info, the top directory's file, then the built-in
  // macros.
  std::vector<const std::vector<RawLine>*> macro_files{&info_lines};
  if (top) macro_files.push_back(top);
  macro_files.push_back(&builtin);
  const Tracked tracked = track(macro_files);

  AttributeRules rules;
  rules.macros.resize(tracked.index.size());
  for (const auto& [name, line] : tracked.macros) {
    const auto found = tracked.index.find(name);
    // This macro leads to no linguist attribute, so it has no number and nothing to store.
    if (found == tracked.index.end()) continue;
    AttributeRules::Macro& macro = rules.macros[found->second];
    macro.first_state = static_cast<std::uint32_t>(rules.states.size());
    macro.state_count = add_states(rules, tracked, *line);
    macro.defined = true;
  }
  add_frame(rules, tracked, "", info_lines);
  // The info frame, if it has any lines, is the first one added. It stays out of frame_of, where
  // its empty base would clash with the top directory's.
  if (!rules.frames.empty()) rules.info_frame = 0;
  for (const auto& [dir, lines] : parsed) {
    const std::size_t before = rules.frames.size();
    add_frame(rules, tracked, dir, lines);
    // add_frame may have stored nothing; mapping the directory regardless would point it at some
    // later frame or past the end.
    if (rules.frames.size() > before) rules.frame_of.emplace(std::string(dir), static_cast<std::uint32_t>(before));
  }
  return rules;
}

bool has_linguist_rules(const AttributeRules& rules) { return !rules.frames.empty(); }

std::array<AttributeValue, LINGUIST_ATTRIBUTES> linguist_attribute_values(const AttributeRules& rules,
                                                                          std::string_view path) {
  std::array<AttributeValue, LINGUIST_ATTRIBUTES> out{};
  if (rules.frames.empty()) return out;
  // Kept per thread, so that lookups in a row reuse the memory; assign clears what the previous
  // path left.
  thread_local std::vector<Slot> scratch;
  scratch.assign(rules.macros.size(), Slot{});
  const std::span<Slot> slots(scratch);
  // Counts macros as well as linguist attributes, and reaches zero only when all of them are
  // decided.
  std::size_t left = slots.size();
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (rules.info_frame) fill_frame(rules, rules.frames[*rules.info_frame], path, name, slots, left);
  // Each directory above the file, the deepest first, down to the top.
  std::size_t end = slash == std::string_view::npos ? 0 : slash;
  // For "src/lib/a.c" this visits "src/lib", "src" and the empty top; for "a.c" just the top.
  while (left > 0) {
    const std::string_view dir = path.substr(0, end);
    if (auto frame = rules.frame_of.find(dir); frame != rules.frame_of.end())
      fill_frame(rules, rules.frames[frame->second], path, name, slots, left);
    // Tested after the lookup, so the top directory gets its turn before the loop ends.
    if (end == 0) break;
    const std::size_t up = dir.rfind('/');
    end = up == std::string_view::npos ? 0 : up;
  }
  // Slots past these belong to macros, which have served their purpose.
  for (std::size_t i = 0; i < LINGUIST_ATTRIBUTES; ++i)
    if (slots[i].decided) out[i] = slots[i].value;
  return out;
}

LinguistAttributes interpret_linguist_attributes(const std::array<AttributeValue, LINGUIST_ATTRIBUTES>& values) {
  LinguistAttributes out;
  out.vendored = boolean(values[static_cast<std::size_t>(LinguistAttribute::Vendored)]);
  out.generated = boolean(values[static_cast<std::size_t>(LinguistAttribute::Generated)]);
  out.documentation = boolean(values[static_cast<std::size_t>(LinguistAttribute::Documentation)]);
  out.detectable = boolean(values[static_cast<std::size_t>(LinguistAttribute::Detectable)]);
  const AttributeValue& language = values[static_cast<std::size_t>(LinguistAttribute::Language)];
  // The attribute was set without a value, so it names no language.
  if (language.state == AttributeState::Set) {
    out.unknown_language = true;
  } else if (language.state == AttributeState::Value) {
    const LanguageId id = detect::find_by_alias(language.value);
    if (id == NO_LANGUAGE)
      out.unknown_language = true;
    else
      out.language = id;
  }
  return out;
}

LinguistAttributes linguist_attributes(const AttributeRules& rules, std::string_view path) {
  return interpret_linguist_attributes(linguist_attribute_values(rules, path));
}

}  // namespace dirtally::linguist_stats
