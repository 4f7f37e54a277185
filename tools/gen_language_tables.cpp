// Build-time generator: reads the Linguist table and writes the language
// tables as constant C++ data, and the words that --lang accepts for the shell
// completions.
//
//   gen_language_tables <languages.json> <language_data.cpp> <languages.txt>
//
// A table that does not read fails the build with the reader's located message.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "generated_source.h"
#include "lang/extension_hash.h"
#include "linguist/extension_index.h"
#include "linguist/registry_builder.h"
#include "linguist/table_reader.h"
#include "util/text.h"

namespace {

using generated::literal;
using generated::TextBlock;
using generated::write_file;

// Words a user can type as one --lang item: no comma, no control character,
// no white space at either end.
bool typeable(const std::string& word) {
  if (word.empty() || word.find(',') != std::string::npos) return false;
  // The parameter is unsigned char so that bytes from 0x80 up, as in a UTF-8 name, compare above
  // 0x20. As a signed char they would be negative and the word would be refused.
  if (std::ranges::any_of(word, [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
  return dirtally::trim(word) == word;
}

// An open-addressing table over the extensions, at most half full: each slot
// holds an extension's index plus one, or 0 when empty.
std::vector<std::size_t> extension_slots(const std::vector<std::string>& exts) {
  // The size stays a power of two so that size - 1 works as a bit mask. Four extensions get 8
  // slots, five get 16. At least half the slots stay empty, which is what ends the probe loop
  // below.
  std::size_t size = 8;
  while (size < exts.size() * 2) size *= 2;
  std::vector<std::size_t> slots(size, 0);
  for (std::size_t e = 0; e < exts.size(); ++e) {
    // Whoever looks an extension up has to repeat this exactly: same seed, same step over the
    // bytes in order, same first slot, then one slot forward at a time with wrap-around until a
    // match or a 0.
    std::uint64_t hash = dirtally::EXTENSION_HASH_SEED;
    for (char c : exts[e]) hash = dirtally::extension_hash_step(hash, c);
    std::size_t i = dirtally::extension_slot(hash, size - 1);
    while (slots[i] != 0) i = (i + 1) & (size - 1);
    // Index 0 is stored as 1, because 0 marks an empty slot. The largest value stored is therefore
    // the number of extensions, which main keeps below 0xFFFF so that it fits the 16-bit slots.
    slots[i] = e + 1;
  }
  return slots;
}

// Gives the enumerator as source text to paste into the generated file, so each string must also
// be a valid name there. A new enumerator needs its own case, or it falls through to Data.
const char* type_name(linguist::LanguageType type) {
  switch (type) {
    case linguist::LanguageType::Data:
      return "LanguageType::Data";
    case linguist::LanguageType::Programming:
      return "LanguageType::Programming";
    case linguist::LanguageType::Markup:
      return "LanguageType::Markup";
    case linguist::LanguageType::Prose:
      return "LanguageType::Prose";
  }
  return "LanguageType::Data";
}

// Each language's group (Linguist's find_by_name of its `group`, itself when
// it has none) and type, by language index. A group that names no language
// fails the build.
std::string language_facts(const linguist::LanguageMap& table, const std::map<std::string, std::size_t>& index) {
  // The index is built from this same table's lowercased names, so the loop fills each position
  // and no null type is left to print.
  std::vector<std::size_t> groups(index.size());
  std::vector<const char*> types(index.size());
  for (const auto& [name, language] : table) {
    const std::size_t id = index.at(dirtally::ascii_lower(name));
    // A language without a group looks itself up, which succeeds. So the lookup can only fail when
    // a group is set, and the error message can dereference it.
    const std::string group = dirtally::ascii_lower(language.group.value_or(name));
    const auto found = index.find(group);
    if (found == index.end()) throw std::runtime_error(name + ": group " + *language.group + " names no language");
    groups[id] = found->second;
    types[id] = type_name(language.type);
  }
  std::ostringstream out;
  out << "constexpr std::uint32_t LANGUAGE_GROUPS[] = {\n";
  for (std::size_t group : groups) out << "    " << group << "u,\n";
  out << "};\n\nconstexpr LanguageType LANGUAGE_TYPES[] = {\n";
  for (const char* type : types) out << "    " << type << ",\n";
  out << "};\n\n";
  return out.str();
}

// Builds the arrays as separate streams that refer to each other by position, then joins them into
// one source text. Languages and extensions are numbered by their sorted order, and those numbers
// are what the other arrays store.
std::string generate(const linguist::LanguageMap& table, const linguist::LanguageRegistry& registry) {
  // Canonical name to its Linguist colour.
  std::map<std::string, std::string> colors;
  for (const auto& [name, language] : table) colors[dirtally::ascii_lower(name)] = language.color.value_or("");
  std::vector<std::string> names;
  for (const auto& [name, color] : colors) names.push_back(name);
  std::map<std::string, std::size_t> language_index;
  for (std::size_t i = 0; i < names.size(); ++i) language_index[names[i]] = i;
  // The copy into an ordered map fixes the row order by extension text, whatever order the
  // registry iterates in. ext_index numbers the same sequence, so an index found there is a row of
  // EXTENSIONS.
  const std::map<std::string, std::string> by_ext(registry.lang_by_ext.begin(), registry.lang_by_ext.end());
  std::map<std::string, std::size_t> ext_index;
  for (const auto& [ext, lang] : by_ext) ext_index.emplace(ext, ext_index.size());

  // Each string goes in through ref(), which yields its place in the block. The bytes are written
  // out only at the end, once all rows have taken their references.
  TextBlock text;
  std::ostringstream languages, aliases, extensions, lists;
  std::size_t list_size = 0;
  for (const auto& name : names) {
    const auto exts = registry.exts_by_lang.find(name);
    const std::size_t count = exts == registry.exts_by_lang.end() ? 0 : exts->second.size();
    // The last two columns are a start and a count into EXTENSION_LISTS. If the first language has
    // 3 extensions and the second 2, they get 0, 3 and 3, 2. A language with none gets count 0.
    languages << "    {" << text.ref(name) << ", " << text.ref(colors[name]) << ", " << list_size << "u, " << count
              << "u},\n";
    for (std::size_t i = 0; i < count; ++i) lists << "    " << ext_index.at(exts->second[i]) << "u,\n";
    list_size += count;
  }
  for (const auto& [alias, canon] :
       std::map<std::string, std::string>(registry.by_alias.begin(), registry.by_alias.end()))
    aliases << "    {" << text.ref(alias) << ", " << language_index.at(canon) << "u},\n";
  // Every language that lists an extension, the one it is counted under first.
  std::map<std::string, std::vector<std::size_t>> listed_by;
  // The language an extension is counted under is skipped here, since it is put at the head of the
  // candidates below and would otherwise appear twice. The others come in ascending index order
  // because names is sorted.
  for (const auto& name : names)
    if (const auto exts = registry.exts_by_lang.find(name); exts != registry.exts_by_lang.end())
      for (const auto& ext : exts->second)
        if (name != by_ext.at(ext)) listed_by[ext].push_back(language_index.at(name));
  std::ostringstream candidates;
  std::size_t candidate_count = 0;
  std::vector<std::string> ext_names;
  for (const auto& [ext, lang] : by_ext) {
    // With the extension counted under language 7 and also listed by 2 and 9, the candidates are
    // 7, 2, 9, and the extension's row holds their start and the count 3.
    std::vector<std::size_t> listed{language_index.at(lang)};
    if (auto others = listed_by.find(ext); others != listed_by.end())
      listed.insert(listed.end(), others->second.begin(), others->second.end());
    extensions << "    {" << text.ref(ext) << ", " << language_index.at(lang) << "u, " << candidate_count << "u, "
               << listed.size() << "u},\n";
    for (std::size_t id : listed) candidates << "    " << id << "u,\n";
    candidate_count += listed.size();
    // Kept in the order of the EXTENSIONS rows, because extension_slots stores positions in this
    // list as row numbers.
    ext_names.push_back(ext);
  }
  std::ostringstream slots;
  for (std::size_t slot : extension_slots(ext_names)) slots << "    " << slot << "u,\n";
  const std::string facts = language_facts(table, language_index);

  std::ostringstream out;
  out << "// Written by tools/gen_language_tables.cpp from the Linguist table; not to be edited.\n"
      << "#include \"lang/language_data.h\"\n\nnamespace dirtally::language_data {\n\nnamespace {\n\n"
      << "constexpr char TEXT[] =\n    " << literal(text.bytes) << ";\n\n"
      << "constexpr LanguageEntry LANGUAGES[] = {\n"
      << languages.str() << "};\n\n"
      << "constexpr AliasEntry ALIASES[] = {\n"
      << aliases.str() << "};\n\n"
      << "constexpr ExtensionEntry EXTENSIONS[] = {\n"
      << extensions.str() << "};\n\n"
      << "constexpr std::uint32_t EXTENSION_CANDIDATES[] = {\n"
      << candidates.str() << "};\n\n"
      << "constexpr std::uint32_t EXTENSION_LISTS[] = {\n"
      << lists.str() << "};\n\n"
      << "constexpr std::uint16_t EXTENSION_SLOTS[] = {\n"
      << slots.str() << "};\n\n"
      << facts << "}  // namespace\n\n"
      << "std::string_view text(TextRef ref) { return {TEXT + ref.offset, ref.size}; }\n"
      << "std::span<const LanguageEntry> languages() { return LANGUAGES; }\n"
      << "std::span<const AliasEntry> aliases() { return ALIASES; }\n"
      << "std::span<const ExtensionEntry> extensions() { return EXTENSIONS; }\n"
      << "std::span<const std::uint32_t> extension_lists() { return EXTENSION_LISTS; }\n"
      << "std::span<const std::uint32_t> extension_candidates() { return EXTENSION_CANDIDATES; }\n"
      << "std::span<const std::uint16_t> extension_slots() { return EXTENSION_SLOTS; }\n"
      << "std::span<const std::uint32_t> language_groups() { return LANGUAGE_GROUPS; }\n"
      << "std::span<const LanguageType> language_types() { return LANGUAGE_TYPES; }\n\n"
      << "}  // namespace dirtally::language_data\n";
  return out.str();
}

// The set sorts the words and merges duplicates, and "all" is offered besides the aliases. Aliases
// that could not be typed as one item are left out of the completions only; the alias table still
// has them.
std::string completion_words(const linguist::LanguageRegistry& registry) {
  std::set<std::string> words{"all"};
  for (const auto& [alias, canon] : registry.by_alias)
    if (typeable(alias)) words.insert(alias);
  std::string out;
  for (const auto& word : words) out += word + "\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_language_tables <languages.json> <language_data.cpp> <languages.txt>\n");
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  const std::string json{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  // A file that does not open leaves the stream failed without end-of-file, which is caught here.
  // An empty file passes and is left to the parser.
  if (!input && !input.eof()) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  const auto table = linguist::parse_languages(json);
  if (!table) {
    std::fprintf(stderr, "%s: %s\n", argv[1], table.error().c_str());
    return 1;
  }
  const auto index = linguist::build_extension_index(*table);
  const auto registry = linguist::build_registry(*table, index);
  if (registry.lang_by_ext.size() >= 0xFFFF) {
    std::fprintf(stderr, "%s: too many extensions for 16-bit slots\n", argv[1]);
    return 1;
  }
  std::string source;
  // language_facts throws when a group names no language. The whole source is built before the
  // first write, so such a table leaves both output files as they were.
  try {
    source = generate(*table, registry);
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    return 1;
  }
  if (!write_file(argv[2], source) || !write_file(argv[3], completion_words(registry))) {
    std::fprintf(stderr, "cannot write the generated files\n");
    return 1;
  }
  return 0;
}
