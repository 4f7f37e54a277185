// Build-time generator: reads tokei's syntax table and the Linguist table,
// and writes the syntax of every entry as constant C++ data, with the map
// from each Linguist language to at most one entry, and the list of Linguist
// programming and markup languages left without one.
//
//   gen_syntax_tables <tokei languages.json> <linguist languages.json>
//                     <exceptions.txt> <syntax_data.cpp> <unmapped.txt>
//
// An entry that does not read, a token the line classifier cannot match, an
// ambiguous match that no exception decides, or an exception that names no
// language or entry fails the build with a message saying which.
#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <expected>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "generated_source.h"
#include "linguist/extension_index.h"
#include "linguist/registry_builder.h"
#include "linguist/table_reader.h"
#include "sloc/prefix_set.h"
#include "sloc/syntax.h"
#include "util/text.h"

namespace {

using generated::literal;
using generated::TextBlock;
using generated::write_file;

// The opening and closing token of a comment or string, already unescaped. read_tokens lets
// neither be empty.
struct Pair {
  std::string start;
  std::string end;
};

// One tokei language as read from the table. Its position in the entry list is its identity from
// here on: matches store that index, and the generated language map writes it out.
struct Entry {
  // The object key in tokei's table, which the exceptions file must use to name an entry. The name
  // below starts as a copy and changes only if the entry has a "name" field.
  std::string key;
  std::string name;
  std::vector<std::string> line_comments;
  std::vector<Pair> multi_line_comments;
  std::vector<Pair> nested_comments;
  std::vector<Pair> quotes;
  std::vector<Pair> verbatim_quotes;
  std::vector<Pair> doc_quotes;
  std::vector<std::string> important_syntax;
  std::vector<std::string> extensions;
  bool nested = false;
  bool literate = false;
};

using Failure = std::unexpected<std::string>;

// The table's tokens are Rust string texts: `\"` and `\\` stand for one byte.
std::expected<std::string, std::string> unescape(std::string_view token) {
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] != '\\') {
      out += token[i];
      continue;
    }
    // The end of the token is tested first, so a lone trailing backslash fails instead of reading
    // past it. Any other escape, such as \n or \t, also fails rather than being taken literally.
    if (i + 1 == token.size() || (token[i + 1] != '"' && token[i + 1] != '\\'))
      return Failure("unknown escape in token \"" + std::string(token) + "\"");
    // Steps over the backslash and takes the byte after it. Six bytes of \"\"\" in the table
    // become the three bytes of a triple quote.
    out += token[++i];
  }
  // The filter code reads token[0] and token.back() without a check of its own and relies on this
  // refusal.
  if (out.empty()) return Failure("empty token");
  if (out.find('\n') != std::string::npos) return Failure("token with a line feed");
  if (out.size() > 255) return Failure("token longer than 255 bytes");
  return out;
}

// Stops at the first item that is not a string or does not unescape. An empty list is accepted and
// gives no tokens. The results are copies, so they do not depend on the parser's memory.
std::expected<std::vector<std::string>, std::string> read_tokens(simdjson::dom::element value) {
  simdjson::dom::array array;
  if (value.get(array)) return Failure("not a list of strings");
  std::vector<std::string> out;
  for (auto item : array) {
    std::string_view text;
    if (item.get(text)) return Failure("not a list of strings");
    auto token = unescape(text);
    if (!token) return Failure(token.error());
    out.push_back(*token);
  }
  return out;
}

// Each pair is itself read as a token list, so its two strings follow the same escape and length
// rules. Any failure inside a pair is reported with the one message about pairs.
std::expected<std::vector<Pair>, std::string> read_pairs(simdjson::dom::element value) {
  simdjson::dom::array array;
  if (value.get(array)) return Failure("not a list of pairs");
  std::vector<Pair> out;
  for (auto item : array) {
    auto tokens = read_tokens(item);
    if (!tokens || tokens->size() != 2) return Failure("not a list of pairs");
    out.push_back({(*tokens)[0], (*tokens)[1]});
  }
  return out;
}

// Fields that change no count: detection, display, and tokei's unused ones.
const std::set<std::string_view> IGNORED_FIELDS{"blank", "env",           "filenames", "kind",
                                                "mime",  "path_suffixes", "shebangs"};

// Sorts each field into its member by name. A field that is neither read nor listed in
// IGNORED_FIELDS fails the build, so a table with a new field needs a decision here about whether
// it affects counts.
std::expected<Entry, std::string> read_entry(std::string_view key, simdjson::dom::object object) {
  Entry entry;
  entry.key = key;
  entry.name = key;
  for (auto [field, value] : object) {
    // Messages gain their location on the way out: the field here, the entry's key in read_tokei
    // and the file path in main, as in "path: Key: quotes: not a list of pairs".
    auto fail = [&](const std::string& why) { return Failure(std::string(field) + ": " + why); };
    if (field == "name") {
      std::string_view text;
      if (value.get(text)) return fail("not a string");
      entry.name = text;
    } else if (field == "nested" || field == "literate") {
      bool flag;
      if (value.get(flag)) return fail("not a boolean");
      (field == "nested" ? entry.nested : entry.literate) = flag;
    } else if (field == "line_comment" || field == "important_syntax" || field == "extensions") {
      auto tokens = read_tokens(value);
      if (!tokens) return fail(tokens.error());
      (field == "line_comment"       ? entry.line_comments
       : field == "important_syntax" ? entry.important_syntax
                                     : entry.extensions) = *tokens;
    } else if (field == "multi_line_comments" || field == "nested_comments" || field == "quotes" ||
               field == "verbatim_quotes" || field == "doc_quotes") {
      auto pairs = read_pairs(value);
      if (!pairs) return fail(pairs.error());
      (field == "multi_line_comments" ? entry.multi_line_comments
       : field == "nested_comments"   ? entry.nested_comments
       : field == "quotes"            ? entry.quotes
       : field == "verbatim_quotes"   ? entry.verbatim_quotes
                                      : entry.doc_quotes) = *pairs;
    } else if (!IGNORED_FIELDS.contains(field)) {
      return fail("unknown field");
    }
  }
  // Longest start first, as the classifier tries them; stable for equal lengths.
  auto longest_first = [](const Pair& a, const Pair& b) { return a.start.size() > b.start.size(); };
  // If a one-byte quote came before the triple quote that begins with it, the short one would
  // match first and the triple quote would not be recognised. The other pair lists keep the
  // table's order.
  std::ranges::stable_sort(entry.quotes, longest_first);
  std::ranges::stable_sort(entry.verbatim_quotes, longest_first);
  return entry;
}

// The simdjson elements point into the parser, which ends with this function. That is sound
// because read_entry copies each string it keeps into the Entry.
std::expected<std::vector<Entry>, std::string> read_tokei(const std::string& json) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto error = parser.parse(json).get(root)) return Failure(simdjson::error_message(error));
  simdjson::dom::object languages;
  if (root["languages"].get(languages)) return Failure("no \"languages\" object");
  std::vector<Entry> entries;
  for (auto [key, value] : languages) {
    simdjson::dom::object object;
    if (value.get(object)) return Failure(std::string(key) + ": not an object");
    auto entry = read_entry(key, object);
    if (!entry) return Failure(std::string(key) + ": " + entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

// --- The fast paths' filters ---------------------------------------------------

struct Filters {
  // The distinct bytes that the two prefix lists refer to. gate and line_comment hold positions in
  // this list, not the bytes themselves, so entries may be appended but not reordered.
  std::vector<char> bytes;
  std::vector<std::pair<int, int>> gate;
  std::vector<std::pair<int, int>> line_comment;
  // True when matching a prefix already proves that the whole line comment token is there. It
  // stays true for an entry without line comments.
  bool line_comments_exact = true;
};

// Returns the position of the byte, adding it if it is new. Positions handed out earlier stay
// valid because the list only grows at its end.
int byte_index(std::vector<char>& bytes, char c) {
  auto it = std::ranges::find(bytes, c);
  if (it != bytes.end()) return static_cast<int>(it - bytes.begin());
  bytes.push_back(c);
  return static_cast<int>(bytes.size() - 1);
}

// Describes a token by its first two bytes, with NO_SECOND for a one-byte token. A longer token is
// cut to two, so different tokens can give the same prefix, and the callers drop the repeats.
std::pair<int, int> prefix(std::vector<char>& bytes, const std::string& token) {
  const int first = byte_index(bytes, token[0]);
  return {first, token.size() > 1 ? byte_index(bytes, token[1]) : dirtally::sloc::NO_SECOND};
}

std::expected<Filters, std::string> filters(const Entry& entry) {
  Filters f;
  // Gate tokens: what the quick path must not pass over. Verbatim starts are
  // among them, so that a line which may open a verbatim string is scanned.
  std::vector<std::string> gate = entry.important_syntax;
  for (const auto* list :
       {&entry.quotes, &entry.doc_quotes, &entry.verbatim_quotes, &entry.multi_line_comments, &entry.nested_comments})
    for (const auto& pair : *list) gate.push_back(pair.start);
  for (const auto& token : gate) {
    auto p = prefix(f.bytes, token);
    if (std::ranges::find(f.gate, p) == f.gate.end()) f.gate.push_back(p);
  }
  for (const auto& token : entry.line_comments) {
    auto p = prefix(f.bytes, token);
    if (std::ranges::find(f.line_comment, p) == f.line_comment.end()) f.line_comment.push_back(p);
    // A longer token, or one ending in white space that the trimmed line may
    // not have, needs a look at the whole token.
    const char last = token.back();
    if (token.size() > 2 || last == ' ' || (last >= '\t' && last <= '\r')) f.line_comments_exact = false;
  }
  // The scan looks for every token's first two bytes at once.
  std::set<std::string> prefixes{"\\"};
  // A one-byte token goes in whole, since substr stops at its end. Unlike the gate, this set also
  // takes the closing tokens of the pairs, and its initial backslash counts towards the capacity
  // checked below.
  for (const auto& token : entry.line_comments) prefixes.insert(token.substr(0, 2));
  for (const auto* list :
       {&entry.quotes, &entry.doc_quotes, &entry.verbatim_quotes, &entry.multi_line_comments, &entry.nested_comments})
    for (const auto& pair : *list) prefixes.insert({pair.start.substr(0, 2), pair.end.substr(0, 2)});
  namespace s = dirtally::sloc;
  // These limits are the sizes of the fixed arrays in the generated rows. array_of writes no more
  // than that many items, so a longer list has to be refused here or its tail would be lost
  // silently.
  if (f.bytes.size() > s::MAX_FILTER_BYTES)
    return Failure("more than " + std::to_string(s::MAX_FILTER_BYTES) + " filter bytes");
  if (f.gate.size() > s::MAX_GATE_PREFIXES) return Failure("too many distinct gate token prefixes");
  if (f.line_comment.size() > s::MAX_LINE_COMMENT_PREFIXES) return Failure("too many line comment prefixes");
  if (prefixes.size() > s::PrefixSet::CAPACITY) return Failure("too many token prefixes for one search");
  return f;
}

// --- Linguist languages to entries ---------------------------------------------

struct LinguistLanguage {
  std::string canonical;  // lowercased, as the language table orders them
  std::string name;       // as Linguist spells it
  linguist::LanguageType type;
  // Must be sorted and lowercased, because automatic_match searches it with a binary search for
  // lowercased extensions. It is empty when the registry lists none for the language.
  std::vector<std::string> extensions;
};

// `+` as "p", `#` as "sharp", every other byte that is not a letter or digit
// dropped, lowercased.
std::string squashed(std::string_view name) {
  // "C++" becomes "cpp", "C#" becomes "csharp" and "Objective-C++" becomes "objectivecpp". Both
  // sides of a comparison go through this function, so the spelling only has to be consistent.
  std::string out;
  for (char c : name) {
    if (c == '+')
      out += 'p';
    else if (c == '#')
      out += "sharp";
    else if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// What decided a language's entry, for the review list.
struct Match {
  // Empty when the language has no syntax, either because nothing matched or because an exception
  // says "-". Otherwise it is an index into the entries.
  std::optional<std::size_t> entry;
  std::string how;  // "name", "squashed name", "extensions", "exception", "none"
};

// Entries whose key or name matches under `same`.
template <class Same>
std::set<std::size_t> matching(const std::vector<Entry>& entries, Same same) {
  // An entry counts once even if both its key and its name match, so that agreement does not look
  // like an ambiguity.
  std::set<std::size_t> found;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (same(entries[i].key) || same(entries[i].name)) found.insert(i);
  return found;
}

// Tries the full name, then the squashed name, then shared extensions, and stops at the first test
// that finds anything. Two entries found by one test are an error, not a reason to go on to the
// weaker next test, so an exception has to settle it.
std::expected<Match, std::string> automatic_match(const LinguistLanguage& language, const std::vector<Entry>& entries) {
  // Expects at least one candidate, and the callers check for that. With more than one, the
  // message lists the keys, which are the spellings an exception line needs.
  auto decide = [&](const std::set<std::size_t>& found, const char* how) -> std::expected<Match, std::string> {
    if (found.size() == 1) return Match{*found.begin(), how};
    std::string names;
    for (auto i : found) names += (names.empty() ? "" : ", ") + entries[i].key;
    return Failure(language.name + ": " + how + " matches " + names);
  };
  const std::string lower = dirtally::ascii_lower(language.name);
  if (auto found = matching(entries, [&](const std::string& n) { return dirtally::ascii_lower(n) == lower; });
      !found.empty())
    return decide(found, "name");
  const std::string squash = squashed(language.name);
  if (auto found = matching(entries, [&](const std::string& n) { return squashed(n) == squash; }); !found.empty())
    return decide(found, "squashed name");
  std::size_t best = 0;
  std::set<std::size_t> found;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t shared = 0;
    for (const auto& ext : entries[i].extensions)
      if (std::ranges::binary_search(language.extensions, dirtally::ascii_lower(ext))) ++shared;
    // Keeps only the entries with the highest number of shared extensions. With counts 1, 2, 2 the
    // first entry is dropped when the second arrives and the third joins it, so the result is a
    // tie and fails. Entries sharing nothing are not candidates.
    if (shared == 0 || shared < best) continue;
    if (shared > best) found.clear();
    best = shared;
    found.insert(i);
  }
  // Finding nothing is not an error. The language gets no syntax, and unmapped_list reports it if
  // it is a programming or markup language.
  if (found.empty()) return Match{std::nullopt, "none"};
  return decide(found, "extensions");
}

// "Linguist name = entry key" or "Linguist name = -" per line; # starts a comment.
std::expected<std::map<std::string, std::string>, std::string> read_exceptions(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream lines(text);
  std::string line;
  // The number also advances on blank and comment lines, so the one in a message is the line's
  // place in the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    // A # directly after another character belongs to the name, so "F# = FSharp" is read whole,
    // while one at the start of the line or after a space cuts off the rest.
    if (auto hash = line.find('#'); hash != std::string::npos && (hash == 0 || line[hash - 1] == ' ')) line.erase(hash);
    const std::string_view view = dirtally::trim(line);
    if (view.empty()) continue;
    // The spaces are part of the separator, so a name may contain a bare equals sign. The line is
    // trimmed first, so "Name = " with nothing after it has no separator left and fails.
    const auto equals = view.find(" = ");
    if (equals == std::string_view::npos) return Failure("line " + std::to_string(number) + ": no \" = \"");
    // A second line for the same name replaces the first.
    out[std::string(dirtally::trim(view.substr(0, equals)))] = std::string(dirtally::trim(view.substr(equals + 3)));
  }
  return out;
}

struct Mapping {
  std::vector<Match> matches;  // indexed like the languages
};

// Takes the exceptions by value because it uses them up: each one that applies is erased, and
// whatever remains names no language. Problems are gathered over all languages, so one run lists
// everything that needs deciding.
std::expected<Mapping, std::string> map_languages(const std::vector<LinguistLanguage>& languages,
                                                  const std::vector<Entry>& entries,
                                                  std::map<std::string, std::string> exceptions) {
  Mapping mapping;
  std::string problems;
  for (const auto& language : languages) {
    // The name must match Linguist's spelling exactly, including case. An exception wins over the
    // automatic match, which is then not tried at all.
    if (auto exception = exceptions.find(language.name); exception != exceptions.end()) {
      if (exception->second == "-") {
        mapping.matches.push_back({std::nullopt, "exception"});
      } else {
        auto entry = std::ranges::find(entries, exception->second, &Entry::key);
        if (entry == entries.end()) problems += language.name + ": no entry " + exception->second + "\n";
        // For an unknown key this index is one past the last entry. It does not get out, because
        // the problem recorded above makes the function fail at the end.
        mapping.matches.push_back({static_cast<std::size_t>(entry - entries.begin()), "exception"});
      }
      exceptions.erase(exception);
      continue;
    }
    auto match = automatic_match(language, entries);
    if (!match) {
      problems += match.error() + "\n";
      // A placeholder that keeps the matches in step with the languages for the rest of the loop.
      mapping.matches.push_back({});
      continue;
    }
    mapping.matches.push_back(*match);
  }
  for (const auto& [name, key] : exceptions) problems += "exception for unknown language " + name + "\n";
  if (!problems.empty()) return Failure(problems);
  return mapping;
}

// --- Writing -------------------------------------------------------------------

std::string char_literal(char c) {
  // Writing each byte in hex avoids special cases for quotes and backslashes. The cast keeps a
  // byte such as 0xe2 from being sign-extended and printed with extra digits. The text is six
  // characters plus the terminator, within the eight.
  char out[8];
  std::snprintf(out, sizeof out, "'\\x%02x'", static_cast<unsigned char>(c));
  return out;
}

// Writes exactly size elements and pads with the filler: two items in a size of four give {{a, b,
// filler, filler}}. The real count is lost here, which is why each row also carries it in a column
// of its own.
template <class T, class F>
std::string array_of(const std::vector<T>& items, std::size_t size, F format, const std::string& filler) {
  std::string out = "{{";
  for (std::size_t i = 0; i < size; ++i) out += (i ? ", " : "") + (i < items.size() ? format(items[i]) : filler);
  return out + "}}";
}

// The arguments go in pairs: all_filters[i] belongs to entries[i], and mapping.matches[i] to
// languages[i]. A change to the order of one list must be made to its partner as well.
std::string generate(const std::vector<Entry>& entries, const std::vector<Filters>& all_filters,
                     const std::vector<LinguistLanguage>& languages, const Mapping& mapping) {
  TextBlock text;
  std::ostringstream tokens, pairs, syntaxes, map;
  std::size_t token_count = 0, pair_count = 0;
  // Appends the tokens to the shared array and returns where they landed. After 5 earlier tokens,
  // a list of 2 returns {5u, 2u}. An empty list returns a count of 0. pair_range does the same for
  // pairs, with its own counter.
  auto token_range = [&](const std::vector<std::string>& list) {
    const std::size_t first = token_count;
    for (const auto& token : list) tokens << "    " << text.ref(token) << ",\n";
    token_count += list.size();
    return "{" + std::to_string(first) + "u, " + std::to_string(list.size()) + "u}";
  };
  auto pair_range = [&](const std::vector<Pair>& list) {
    const std::size_t first = pair_count;
    for (const auto& pair : list) pairs << "    {" << text.ref(pair.start) << ", " << text.ref(pair.end) << "},\n";
    pair_count += list.size();
    return "{" + std::to_string(first) + "u, " + std::to_string(list.size()) + "u}";
  };
  auto prefix_text = [](const std::pair<int, int>& p) {
    return "{" + std::to_string(p.first) + "u, " + std::to_string(p.second) + "u}";
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    const auto& f = all_filters[i];
    // Depends on the exact keys in tokei's table. If one were renamed there, the flag would turn
    // false without any error.
    const bool fortran = e.key == "FortranLegacy" || e.key == "FortranModern";
    // The row initialises a Syntax by position, so the columns must follow the order of its
    // members. The booleans print as 0 or 1.
    syntaxes << "    {" << text.ref(e.key) << ", " << text.ref(e.name) << ", " << token_range(e.line_comments) << ", "
             << pair_range(e.multi_line_comments) << ", " << pair_range(e.nested_comments) << ", "
             << pair_range(e.quotes) << ", " << pair_range(e.verbatim_quotes) << ", " << pair_range(e.doc_quotes)
             << ", " << token_range(e.important_syntax) << ", " << e.nested << ", " << e.literate << ", " << fortran
             << ",\n     " << f.bytes.size() << "u, " << f.gate.size() << "u, " << f.line_comment.size() << "u, "
             << f.line_comments_exact << ", " << array_of(f.bytes, dirtally::sloc::MAX_FILTER_BYTES, char_literal, "0")
             << ",\n     " << array_of(f.gate, dirtally::sloc::MAX_GATE_PREFIXES, prefix_text, "{}") << ",\n     "
             << array_of(f.line_comment, dirtally::sloc::MAX_LINE_COMMENT_PREFIXES, prefix_text, "{}") << "},\n";
  }
  // Writes one row per language, in order, because the row number is the LanguageId. The trailing
  // comment shows which rule chose the entry, so that a changed mapping can be seen in the
  // generated file.
  for (std::size_t i = 0; i < languages.size(); ++i) {
    const auto& entry = mapping.matches[i].entry;
    map << "    " << (entry ? std::to_string(*entry) : "NONE") << ",  // " << languages[i].name;
    if (entry) map << " -> " << entries[*entry].key << " (" << mapping.matches[i].how << ")";
    map << "\n";
  }
  std::ostringstream out;
  // Runs last, when the text block holds all strings. In the generated file each shared array is
  // first declared extern, because a constexpr variable alone has internal linkage and other
  // source files could not refer to it.
  out << "// Written by tools/gen_syntax_tables.cpp from tokei's syntax table; not to be edited.\n"
      << "#include <cstdint>\n\n#include \"sloc/syntax.h\"\n\nnamespace dirtally::sloc {\n\nnamespace {\n\n"
      << "constexpr std::uint16_t NONE = 0xFFFF;\n\n"
      << "constexpr Syntax SYNTAXES[] = {\n"
      << syntaxes.str() << "};\n\n"
      << "// Indexed by LanguageId.\nconstexpr std::uint16_t LANGUAGE_SYNTAX[] = {\n"
      << map.str() << "};\n\n"
      << "}  // namespace\n\n"
      << "extern const char SYNTAX_TEXT[];\nconstexpr char SYNTAX_TEXT[] =\n    " << literal(text.bytes) << ";\n\n"
      << "extern const TextRef SYNTAX_TOKENS[];\nconstexpr TextRef SYNTAX_TOKENS[] = {\n"
      << tokens.str() << "};\n\n"
      << "extern const TokenPair SYNTAX_PAIRS[];\nconstexpr TokenPair SYNTAX_PAIRS[] = {\n"
      << pairs.str() << "};\n\n"
      << "std::span<const Syntax> syntaxes() { return SYNTAXES; }\n"
      << "const Syntax* syntax_for(LanguageId language) {\n"
      << "  if (language >= std::size(LANGUAGE_SYNTAX) || LANGUAGE_SYNTAX[language] == NONE) return nullptr;\n"
      << "  return &SYNTAXES[LANGUAGE_SYNTAX[language]];\n}\n\n"
      << "}  // namespace dirtally::sloc\n";
  return out.str();
}

// The Linguist programming and markup languages without an entry, one per line.
std::string unmapped_list(const std::vector<LinguistLanguage>& languages, const Mapping& mapping) {
  // Covers both languages that matched nothing and those an exception set to "-". Data and prose
  // languages are left out, as a missing syntax is expected for them.
  std::string out;
  for (std::size_t i = 0; i < languages.size(); ++i) {
    const auto type = languages[i].type;
    if (!mapping.matches[i].entry &&
        (type == linguist::LanguageType::Programming || type == linguist::LanguageType::Markup))
      out += languages[i].name + "\n";
  }
  return out;
}

// Returns nothing only when the file could not be opened. An empty file gives an empty string,
// which for the exceptions simply means there are none.
std::optional<std::string> read_whole(const char* path) {
  std::ifstream input(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  if (!input && !input.eof()) return std::nullopt;
  return text;
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const char* path, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", path, message.c_str());
  return 1;
}

}  // namespace

// Runs all the reading and checking before the first write, so a bad table or an undecided
// language leaves the outputs untouched. Wrong usage exits with 2, any other failure with 1.
int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: gen_syntax_tables <tokei languages.json> <linguist languages.json> <exceptions.txt> "
                 "<syntax_data.cpp> <unmapped.txt>\n");
    return 2;
  }
  const auto tokei_json = read_whole(argv[1]);
  const auto linguist_json = read_whole(argv[2]);
  const auto exceptions_text = read_whole(argv[3]);
  if (!tokei_json || !linguist_json || !exceptions_text) return fail(argv[0], "cannot read the inputs");
  const auto entries = read_tokei(*tokei_json);
  if (!entries) return fail(argv[1], entries.error());
  std::vector<Filters> all_filters;
  for (const auto& entry : *entries) {
    auto f = filters(entry);
    if (!f) return fail(argv[1], entry.key + ": " + f.error());
    all_filters.push_back(std::move(*f));
  }
  const auto table = linguist::parse_languages(*linguist_json);
  if (!table) return fail(argv[2], table.error());
  const auto index = linguist::build_extension_index(*table);
  const auto registry = linguist::build_registry(*table, index);
  std::vector<LinguistLanguage> languages;
  for (const auto& [name, language] : *table) {
    // The lowercased name is also the key under which the registry holds the language's
    // extensions.
    LinguistLanguage l{dirtally::ascii_lower(name), name, language.type, {}};
    if (auto exts = registry.exts_by_lang.find(l.canonical); exts != registry.exts_by_lang.end())
      l.extensions = exts->second;
    languages.push_back(std::move(l));
  }
  // This order must equal the one in gen_language_tables, which numbers the languages by sorted
  // lowercased name, since the generated map is indexed by that number. It also has to come before
  // map_languages, whose matches follow the order of this list.
  std::ranges::sort(languages, {}, &LinguistLanguage::canonical);
  const auto exceptions = read_exceptions(*exceptions_text);
  if (!exceptions) return fail(argv[3], exceptions.error());
  const auto mapping = map_languages(languages, *entries, *exceptions);
  if (!mapping)
    return fail(argv[3],
                "languages to decide (an exception per line: \"Name = Key\" or \"Name = -\"):\n" + mapping.error());
  if (!write_file(argv[4], generate(*entries, all_filters, languages, *mapping)) ||
      !write_file(argv[5], unmapped_list(languages, *mapping)))
    return fail(argv[0], "cannot write the generated files");
  return 0;
}
