// Build-time generator: reads Linguist's language table, heuristics.yml and
// generic.yml, and writes the tables of language detection as constant C++
// data (src/detect/detection_data.h).
//
//   gen_detection_tables <languages.json> <heuristics.yml> <generic.yml> <detection_data.cpp>
//
// Every heuristics pattern is rewritten from Ruby's syntax into PCRE2's and
// compiled once here, so a pattern that does not translate or compile fails
// the build with its line in heuristics.yml.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "detect/pcre2_options.h"
#include "generated_source.h"
#include "lang/extension_hash.h"
#include "linguist/extension_index.h"
#include "linguist/heuristics_reader.h"
#include "linguist/registry_builder.h"
#include "linguist/ruby_regex.h"
#include "linguist/table_reader.h"
#include "util/text.h"

namespace {

using dirtally::ascii_lower;
using generated::literal;
using generated::TextBlock;

// Marks a suffix without a heuristics block. add_heuristics refuses 65535 blocks or more, so no
// real block index can equal it.
constexpr std::uint16_t NO_BLOCK = UINT16_MAX;
constexpr std::uint32_t NO_DEFAULT = UINT32_MAX;

// Thrown from any depth of the generator and caught in main, which prints the message as it is, so
// the message must already say where the problem lies.
struct Failure {
  std::string message;
};

// Linguist's default alias: the name lowercased, each white space character a '-'.
std::string default_alias(const std::string& name) {
  // "Roff Manpage" gives "roff-manpage". Two spaces in a row give two dashes, as nothing is
  // collapsed.
  std::string alias = ascii_lower(name);
  for (char& c : alias)
    if (c == ' ' || (c >= '\t' && c <= '\r')) c = '-';
  return alias;
}

// All the maps lead to the same ids, and an id is a position in names, so a name must be entered
// in all of them with one number.
struct Languages {
  std::vector<std::string> names;                // Linguist names, by LanguageId
  std::map<std::string, std::uint32_t> by_name;  // Linguist name to LanguageId
  std::map<std::string, std::uint32_t> by_canonical;
  std::map<std::string, std::uint32_t> aliases;  // Linguist's alias index
  // Wider than aliases: it also holds the lowercased name itself, so "roff manpage" is found here
  // as well as "roff-manpage".
  std::map<std::string, std::uint32_t> lookup;   // Linguist's Language[]: lowercased names and aliases
  std::vector<std::uint16_t> order;              // by LanguageId: place in byte order of names
};

// LanguageIds as the language tables number them: by canonical (lowercased) name.
Languages index_languages(const linguist::LanguageMap& table) {
  Languages out;
  std::map<std::string, std::string> canonical;
  // The map sorts by lowercased name, and the loop below hands out ids in that order, whatever
  // order the input table has.
  for (const auto& [name, language] : table) canonical.emplace(ascii_lower(name), name);
  for (const auto& [canon, name] : canonical) {
    const auto id = static_cast<std::uint32_t>(out.names.size());
    out.names.push_back(name);
    out.by_name[name] = id;
    out.by_canonical[canon] = id;
  }
  // Sorts ids by the bytes of their names, then inverts the result. With "a", "ABC" and "B" as ids
  // 0, 1 and 2, byte order puts capitals first, so sorted is {1, 2, 0} and order becomes {2, 0,
  // 1}.
  std::vector<std::uint32_t> sorted(out.names.size());
  for (std::uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
  std::ranges::sort(sorted, [&](std::uint32_t a, std::uint32_t b) { return out.names[a] < out.names[b]; });
  out.order.resize(sorted.size());
  for (std::size_t rank = 0; rank < sorted.size(); ++rank) out.order[sorted[rank]] = static_cast<std::uint16_t>(rank);
  for (const auto& [name, id] : out.by_name) {
    const auto& language = table.at(name);
    std::vector<std::string> keys{default_alias(name)};
    if (language.aliases)
      for (const auto& alias : *language.aliases) keys.push_back(ascii_lower(alias));
    for (const auto& key : keys) {
      // A language may repeat its own alias, for instance when it lists its default one. The same
      // alias on two languages stops the build, because the index could return just one of them.
      if (!out.aliases.emplace(key, id).second && out.aliases[key] != id)
        throw Failure{"alias " + key + " names two languages"};
      out.lookup.emplace(key, id);
    }
    // emplace does not overwrite, so where a lowercased name equals a key entered earlier, the
    // earlier entry stays.
    out.lookup.emplace(ascii_lower(name), id);
  }
  return out;
}

// Linguist's Language[name]: a name or alias in any case, else the text before a comma.
std::uint32_t find_language(const Languages& languages, const std::string& name, const std::string& where) {
  const std::string key = ascii_lower(name);
  auto found = languages.lookup.find(key);
  // "Foo,bar" is tried whole and then as "foo". Without a comma, find returns npos, substr keeps
  // the whole key, and the second search simply misses again.
  if (found == languages.lookup.end()) found = languages.lookup.find(key.substr(0, key.find(',')));
  if (found == languages.lookup.end()) throw Failure{where + ": unknown language " + name};
  return found->second;
}

// Language lists, each stored once.
struct Lists {
  std::vector<std::uint16_t> values;
  std::map<std::vector<std::uint16_t>, std::string> refs;
  // Checked by generate once all lists are in.
  std::size_t longest = 0;

  std::string add(const std::vector<std::uint16_t>& ids) {
    if (ids.empty()) return "{0u, 0u}";
    auto [it, added] = refs.emplace(ids, "");
    if (added) {
      // The offset is the size of values before this list is appended, so the reference has to be
      // written first.
      it->second = "{" + std::to_string(values.size()) + "u, " + std::to_string(ids.size()) + "u}";
      values.insert(values.end(), ids.begin(), ids.end());
      longest = std::max(longest, ids.size());
    }
    return it->second;
  }
  // Names in byte order, as Linguist lists them.
  std::string add(const Languages& languages, const std::set<std::string>& names) {
    // The set yields names in byte order, so the ids follow the names and need not be ascending.
    std::vector<std::uint16_t> ids;
    for (const auto& name : names) ids.push_back(static_cast<std::uint16_t>(languages.by_name.at(name)));
    return add(ids);
  }
};

// What the separate sources say about one suffix, gathered into a single row. A suffix known just
// from the generic list or a heuristics block has no languages and keeps the default markers.
struct Suffix {
  std::set<std::string> languages;
  std::uint32_t default_language = NO_DEFAULT;
  std::uint16_t block = NO_BLOCK;
  bool generic = false;
};

// Keys that a lowercased name can end with; others can never match.
bool reachable(const std::string& suffix) {
  // ".h" passes; "h" lacks the dot, ".H" is not lowercase, and a slash cannot occur in a file
  // name.
  return suffix.starts_with('.') && suffix.find('/') == std::string::npos && ascii_lower(suffix) == suffix;
}

std::map<std::string, Suffix> collect_suffixes(const linguist::LanguageMap& table, const Languages& languages,
                                               const std::vector<linguist::HeuristicBlock>& blocks,
                                               const std::vector<std::string>& generic) {
  std::map<std::string, Suffix> out;
  // Extensions are lowercased before they become keys, so languages that list ".R" and ".r" share
  // one entry.
  for (const auto& [name, language] : table)
    if (language.extensions)
      for (const auto& ext : *language.extensions) out[ascii_lower(ext)].languages.insert(name);
  const auto index = linguist::build_extension_index(table);
  // The registry's keys carry no dot and its values are lowercased names, hence the added "." and
  // the search in by_canonical.
  for (const auto& [ext, canon] : linguist::build_registry(table, index).lang_by_ext)
    out["." + ext].default_language = languages.by_canonical.at(canon);
  for (const auto& ext : generic)
    if (reachable(ext)) out[ext].generic = true;
  // The first block that lists a suffix keeps it; later blocks with the same suffix do not replace
  // it.
  for (std::size_t b = 0; b < blocks.size(); ++b)
    for (const auto& ext : blocks[b].extensions)
      if (reachable(ext) && out[ext].block == NO_BLOCK) out[ext].block = static_cast<std::uint16_t>(b);
  return out;
}

// An open-addressing table at most half full: each slot holds a key's index plus one, or 0.
std::vector<std::size_t> hash_slots(const std::vector<std::string>& keys, bool lowercase) {
  // The size stays a power of two so that size - 1 works as a bit mask. Five keys need at least
  // ten slots and get sixteen. As half the slots or more are empty, a search for an absent key
  // ends at an empty slot.
  std::size_t size = 8;
  while (size < keys.size() * 2) size *= 2;
  std::vector<std::size_t> slots(size, 0);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    std::uint64_t hash = dirtally::EXTENSION_HASH_SEED;
    // Whoever reads the table must hash with the same seed, step and case folding, or the search
    // starts at the wrong slot.
    for (char c : keys[k]) hash = dirtally::extension_hash_step(hash, lowercase ? dirtally::ascii_lower_char(c) : c);
    std::size_t i = dirtally::extension_slot(hash, size - 1);
    while (slots[i] != 0) i = (i + 1) & (size - 1);
    // The added one keeps key 0 apart from an empty slot.
    slots[i] = k + 1;
  }
  return slots;
}

// Numbers as the rows of a constant array.
template <class Values>
std::string number_rows(const Values& values) {
  std::ostringstream out;
  for (const auto& value : values) out << "    " << value << "u,\n";
  // C++ has no arrays of length zero, so an empty table gets one zero row, and its span then has
  // length one.
  if (values.empty()) out << "    0u,\n";
  return out.str();
}

// The end of the class that opens at i, in PCRE2 text as ruby_regex_to_pcre2
// writes it: every ']' and '[' inside is escaped, but for POSIX classes.
std::size_t class_end(const std::string& pattern, std::size_t i) {
  for (++i; i < pattern.size() && pattern[i] != ']'; ++i) {
    if (pattern[i] == '\\') ++i;
    // Jumps to the ']' of a POSIX class, which would otherwise end the scan early. In
    // "[[:alpha:]x]" the ":]" is at 8, so i becomes 9, the loop moves on to the x, and the real
    // end is found at 11.
    if (pattern.compare(i, 2, "[:") == 0) i = pattern.find(":]", i) + 1;
  }
  return i;
}

// Whether a pattern is one branch that begins with ^ and refers to no group,
// so that its ^ can be shared with others like it.
bool line_anchored(const std::string& pattern) {
  if (!pattern.starts_with('^')) return false;
  int depth = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
      // Joining patterns shifts the numbers of their groups, so \1 could then point at another
      // pattern's group. \k and \g are refused along with the digits.
      if ((next >= '0' && next <= '9') || next == 'k' || next == 'g') return false;
      ++i;
    } else if (c == '[') {
      // Inside a class, '(', ')' and '|' are plain characters and must not be counted.
      i = class_end(pattern, i);
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // More closing than opening brackets means the text was cut from something that was not one
      // group. "(?i:^a)|(?:b)" looks wrapped from outside, but its inside, "^a)|(?:b", fails here
      // at the first ')'.
      if (--depth < 0) return false;
    } else if (c == '|' && depth == 0) {
      // In "^a|b" the ^ belongs to the first branch alone, and sharing it would anchor b too.
      // "^(?:a|b)" is accepted because its bar lies at depth 1.
      return false;
    }
  }
  return true;
}

// The pattern less its leading ^, when it is line-anchored, alone or inside
// one option group that spans it all ("(?i:^x)" gives "(?i:x)").
std::optional<std::string> after_line_start(const std::string& pattern) {
  if (line_anchored(pattern)) return pattern.substr(1);
  const std::size_t colon = pattern.find(':');
  if (!pattern.starts_with("(?") || colon == std::string::npos || !pattern.ends_with(')')) return std::nullopt;
  // Between "(?" and the colon there may be nothing but i, s and -. An m there is refused because
  // it changes what ^ itself matches, so the ^ could not move out of the group.
  if (pattern.find_first_not_of("is-", 2) != colon) return std::nullopt;
  // The 2 accounts for the colon and the final bracket: in "(?i:^x)", seven characters with the
  // colon at 3, two characters from 4 on give "^x".
  const std::string inner = pattern.substr(colon + 1, pattern.size() - colon - 2);
  if (!line_anchored(inner)) return std::nullopt;
  return pattern.substr(0, colon + 1) + inner.substr(1) + ")";
}

// A condition's patterns in PCRE2 text, with where each is written. Those
// that begin with ^ are joined into one, "^(?:a|b)": the same union, which
// PCRE2 searches line start by line start in one pass instead of one each.
std::vector<std::pair<std::string, std::string>> condition_sources(const linguist::HeuristicCondition& condition,
                                                                   const std::string& block) {
  std::vector<std::pair<std::string, std::string>> out;
  // Patterns "^a", "b" and "^c" come out as "b" followed by "^(?:a|c)": the joined one goes last,
  // and its origin names the lines of both parts.
  std::vector<std::pair<std::string, std::string>> anchored;  // less their ^
  for (const auto& ruby : condition.patterns) {
    const std::string where = "heuristics.yml:" + std::to_string(ruby.line);
    auto pcre = linguist::ruby_regex_to_pcre2(ruby.text);
    if (!pcre) throw Failure{where + ": pattern does not translate (" + pcre.error() + "): " + ruby.text};
    if (auto rest = after_line_start(*pcre))
      anchored.emplace_back(std::move(*rest), where);
    else
      out.emplace_back(std::move(*pcre), where + " " + block);
  }
  if (anchored.empty()) return out;
  std::string joined = "^(?:", origins;
  for (std::size_t i = 0; i < anchored.size(); ++i) {
    joined += (i ? "|" : "") + anchored[i].first;
    origins += (i ? ", " : "") + anchored[i].second;
  }
  // A single anchored pattern needs no group, since it has no bar at the top level. "(?i:^x)"
  // becomes "^(?i:x)".
  out.emplace_back(anchored.size() == 1 ? "^" + anchored[0].first : joined + ")", origins + " " + block);
  return out;
}

// Every heuristics pattern, each once, tried by compiling.
struct Patterns {
  std::vector<std::pair<std::string, std::string>> entries;  // source, origin
  std::map<std::string, std::uint32_t> index;

  std::uint32_t add(const std::string& pcre, const std::string& origin) {
    // Equal text gives the id it already has, and the origin of its first use is the one kept.
    if (auto found = index.find(pcre); found != index.end()) return found->second;
    int error = 0;
    std::size_t offset = 0;
    pcre2_code* code = dirtally::compile_linguist_pattern(pcre, 0, error, offset);
    if (!code) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(error, message, sizeof message);
      throw Failure{origin + ": pattern does not compile with PCRE2 (" + reinterpret_cast<const char*>(message) +
                    " at offset " + std::to_string(offset) + "): " + pcre};
    }
    // Compiling serves as a test here; the output holds the pattern's text, not the compiled code.
    pcre2_code_free(code);
    const auto id = static_cast<std::uint32_t>(entries.size());
    entries.emplace_back(pcre, origin);
    index.emplace(pcre, id);
    return id;
  }
};

struct Inputs {
  linguist::LanguageMap table;
  std::vector<linguist::HeuristicBlock> blocks;
  std::vector<std::string> generic;
};

// The generated source as it is built: each table's definition, and the
// function that returns it.
struct Source {
  TextBlock text;
  Lists lists;
  // Kept apart because generate puts the tables in an unnamed namespace and the functions that
  // expose them outside it, after all tables.
  std::ostringstream tables, functions;

  // The function name must match a declaration in detection_data.h, and the rows must follow the
  // field order of the named type.
  void table(const std::string& type, const char* name, const std::string& rows, const char* function) {
    tables << "constexpr " << type << " " << name << "[] = {\n" << rows << "};\n\n";
    functions << "std::span<const " << type << "> " << function << "() { return " << name << "; }\n";
  }
};

void add_suffixes(Source& out, const Inputs& in, const Languages& languages) {
  std::ostringstream rows;
  std::vector<std::string> keys;
  std::size_t longest = 0;
  // keys grows in step with the rows, so the index that hash_slots stores for a key is also its
  // row in SUFFIXES.
  for (const auto& [key, suffix] : collect_suffixes(in.table, languages, in.blocks, in.generic)) {
    rows << "    {" << out.text.ref(key) << ", " << out.lists.add(languages, suffix.languages) << ", "
         << suffix.default_language << "u, " << suffix.block << "u, " << (suffix.generic ? "true" : "false") << "},\n";
    keys.push_back(key);
    longest = std::max(longest, key.size());
  }
  // A slot holds the index plus one in 16 bits, so with at most 65534 keys the largest stored
  // value is 65534.
  if (keys.size() >= 0xFFFF) throw Failure{"too many suffixes for 16-bit slots"};
  out.table("SuffixEntry", "SUFFIXES", rows.str(), "suffixes");
  out.table("std::uint16_t", "SUFFIX_SLOTS", number_rows(hash_slots(keys, true)), "suffix_slots");
  out.functions << "std::size_t longest_suffix() { return " << longest << "u; }\n";
}

std::string name_rows(const std::map<std::string, std::set<std::string>>& names, const Languages& languages,
                      Source& out, std::vector<std::string>& keys) {
  std::ostringstream rows;
  for (const auto& [name, listed] : names) {
    rows << "    {" << out.text.ref(name) << ", " << out.lists.add(languages, listed) << "},\n";
    keys.push_back(name);
  }
  return rows.str();
}

// File names and interpreters, each to its languages.
void add_names(Source& out, const Inputs& in, const Languages& languages) {
  std::map<std::string, std::set<std::string>> filenames, interpreters;
  // A set, because a language with several interpreters is listed once, and the ids come out
  // ascending.
  std::set<std::uint32_t> interpreter_languages;
  for (const auto& [name, language] : in.table) {
    if (language.filenames)
      for (const auto& file : *language.filenames) filenames[file].insert(name);
    if (language.interpreters)
      for (const auto& interpreter : *language.interpreters) {
        interpreters[interpreter].insert(name);
        interpreter_languages.insert(languages.by_name.at(name));
      }
  }
  std::vector<std::string> keys, unused;
  // name_rows fills keys as it writes the rows, so this call has to come before the slots are
  // computed from keys.
  out.table("NameEntry", "FILENAMES", name_rows(filenames, languages, out, keys), "filenames");
  if (keys.size() >= 0xFFFF) throw Failure{"too many file names for 16-bit slots"};
  // File names are hashed with their case as written, unlike suffixes.
  out.table("std::uint16_t", "FILENAME_SLOTS", number_rows(hash_slots(keys, false)), "filename_slots");
  // Interpreters get no slot table, so the keys collected for them are dropped.
  out.table("NameEntry", "INTERPRETERS", name_rows(interpreters, languages, out, unused), "interpreters");
  out.table("std::uint16_t", "INTERPRETER_LANGUAGES", number_rows(interpreter_languages), "interpreter_languages");
}

// Blocks point to rules, rules to conditions and conditions to patterns, each as a start and a
// count into one flat table. The two counters and the size of condition_patterns give the next
// free start.
struct HeuristicTables {
  std::ostringstream blocks, rules, conditions;
  std::vector<std::uint32_t> condition_patterns;
  Patterns patterns;
  std::size_t rule_count = 0, condition_count = 0;
};

void add_block(const linguist::HeuristicBlock& block, const Languages& languages, Source& source,
               HeuristicTables& out) {
  std::string extensions;
  for (const auto& ext : block.extensions) extensions += (extensions.empty() ? "" : " ") + ext;
  // rule_count is still the number of rules before this block, which makes it the block's start.
  // After a first block with two rules, the second begins at 2.
  out.blocks << "    {" << source.text.ref(extensions) << ", " << out.rule_count << "u, " << block.rules.size()
             << "u},\n";
  for (const auto& rule : block.rules) {
    const std::string where = "heuristics.yml:" + std::to_string(rule.line);
    // The ids keep the order in which the rule names its languages, unlike lists made from a set.
    std::vector<std::uint16_t> ids;
    for (const auto& name : rule.languages)
      ids.push_back(static_cast<std::uint16_t>(find_language(languages, name, where)));
    out.rules << "    {" << source.lists.add(ids) << ", " << out.condition_count << "u, " << rule.conditions.size()
              << "u},\n";
    for (const auto& condition : rule.conditions) {
      const auto sources = condition_sources(condition, "(" + extensions + ")");
      // Start and count are written before the loop below appends the pattern ids, as the start is
      // the size before them. The count is that of the joined sources, which can be lower than the
      // number of patterns in the file.
      out.conditions << "    {" << out.condition_patterns.size() << "u, " << sources.size() << "u, "
                     << (condition.negative ? "true" : "false") << "},\n";
      for (const auto& [pcre, origin] : sources) out.condition_patterns.push_back(out.patterns.add(pcre, origin));
    }
    out.condition_count += rule.conditions.size();
  }
  out.rule_count += block.rules.size();
}

void add_heuristics(Source& out, const Inputs& in, const Languages& languages) {
  if (in.blocks.size() >= NO_BLOCK) throw Failure{"too many heuristics blocks"};
  HeuristicTables heuristics;
  for (const auto& block : in.blocks) add_block(block, languages, out, heuristics);
  // Written after all blocks, when the list of distinct patterns is complete.
  std::ostringstream patterns;
  for (const auto& [source, origin] : heuristics.patterns.entries)
    patterns << "    {" << out.text.ref(source) << ", " << out.text.ref(origin) << "},\n";
  out.table("Block", "BLOCKS", heuristics.blocks.str(), "blocks");
  out.table("Rule", "RULES", heuristics.rules.str(), "rules");
  out.table("Condition", "CONDITIONS", heuristics.conditions.str(), "conditions");
  out.table("std::uint32_t", "CONDITION_PATTERNS", number_rows(heuristics.condition_patterns), "condition_patterns");
  out.table("Pattern", "PATTERNS", patterns.str(), "patterns");
}

void add_languages(Source& out, const Languages& languages) {
  if (languages.names.size() >= 0xFFFF) throw Failure{"too many languages for 16-bit lists"};
  std::ostringstream aliases;
  for (const auto& [alias, id] : languages.aliases) aliases << "    {" << out.text.ref(alias) << ", " << id << "u},\n";
  out.table("AliasEntry", "ALIASES", aliases.str(), "aliases");
  out.table("std::uint16_t", "LINGUIST_ORDER", number_rows(languages.order), "linguist_order");
  const auto& ids = languages.by_name;
  // The ids go into the output as constants, in the field order of FixedLanguages. A name absent
  // from the table makes at() throw.
  out.tables << "constexpr FixedLanguages FIXED = {" << ids.at("XML") << "u, " << ids.at("Roff Manpage") << "u, "
             << ids.at("Roff") << "u};\n\n";
  out.functions << "const FixedLanguages& fixed_languages() { return FIXED; }\n";
}

std::string generate(const Inputs& in) {
  const Languages languages = index_languages(in.table);
  Source source;
  add_suffixes(source, in, languages);
  add_names(source, in, languages);
  add_heuristics(source, in, languages);
  add_languages(source, languages);
  // The adders above all feed the shared lists, so both this check and the table of lists have to
  // wait until they are done. The same holds for the text block, which is written out below.
  if (source.lists.longest > 16) throw Failure{"a language list is longer than 16"};
  source.table("std::uint16_t", "LANGUAGE_LISTS", number_rows(source.lists.values), "language_lists");
  std::ostringstream out;
  out << "// Written by tools/gen_detection_tables.cpp from Linguist's data; not to be edited.\n"
      << "#include \"detect/detection_data.h\"\n\nnamespace dirtally::detection_data {\n\nnamespace {\n\n"
      << "constexpr char TEXT[] =\n    " << literal(source.text.bytes) << ";\n\n"
      << source.tables.str() << "}  // namespace\n\n"
      << "std::string_view text(TextRef ref) { return {TEXT + ref.offset, ref.size}; }\n"
      << source.functions.str() << "\n}  // namespace dirtally::detection_data\n";
  return out.str();
}

std::string read_file(const char* path) {
  std::ifstream input(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  // A file that cannot be opened sets the fail bit without the end-of-file bit and is reported
  // here. An empty file passes and gives an empty string.
  if (!input && !input.eof()) throw Failure{std::string(path) + ": cannot read"};
  return text;
}

template <class T>
T value_or_fail(std::expected<T, std::string> read, const char* path) {
  // Adds the path to the reader's own message, so the printed error tells which of the three
  // inputs was bad.
  if (!read) throw Failure{std::string(path) + ": " + read.error()};
  return std::move(*read);
}

void write_file(const std::string& path, const std::string& content) {
  if (!generated::write_file(path, content)) throw Failure{path + ": cannot write"};
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong number of arguments exits with 2, a failure in the data or files with 1.
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: gen_detection_tables <languages.json> <heuristics.yml> <generic.yml> "
                 "<detection_data.cpp>\n");
    return 2;
  }
  try {
    // Braces evaluate their items from left to right, so with several bad inputs the first on the
    // command line is the one reported.
    Inputs in{value_or_fail(linguist::parse_languages(read_file(argv[1])), argv[1]),
              value_or_fail(linguist::parse_heuristics(read_file(argv[2])), argv[2]),
              value_or_fail(linguist::parse_generic_extensions(read_file(argv[3])), argv[3])};
    // generate finishes before write_file is entered, so bad input data leaves an existing output
    // file as it was.
    write_file(argv[4], generate(in));
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    return 1;
  }
  return 0;
}
