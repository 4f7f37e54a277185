// Build-time generator: reads Linguist's classifier model (samples.json) and
// the language table, and writes the model as constant C++ data
// (src/detect/classifier_data.h).
//
//   gen_classifier_tables <languages.json> <samples.json> <classifier_data.cpp>
//
// The model's doubles are written as hexadecimal literals, so the program
// holds the very doubles that the JSON text spells. A centroid is filed under
// the language whose name, or whose fs_name where it has one, is its key; a
// key that names no language fails the build.
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "detect/classifier_data.h"
#include "generated_source.h"
#include "linguist/table_reader.h"
#include "util/text.h"

namespace {

// Not derived from std::exception, so main catches it separately and prints the message as it
// stands.
struct Failure {
  std::string message;
};

std::string read_file(const char* path) {
  std::ifstream input(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  // A failed open sets the fail bit without the end-of-file bit, and that is what throws here. An
  // empty file passes as empty text.
  if (!input && !input.eof()) throw Failure{std::string(path) + ": cannot read"};
  return text;
}

// Samples folder name (the language's fs_name, else its name) to LanguageId:
// the language's place in the order of canonical (lowercased) names.
std::map<std::string, std::uint32_t> folder_ids(const linguist::LanguageMap& table) {
  // Lowercasing can change the order, so the names are sorted again by their lowercased form: "B"
  // precedes "a" in byte order, but here a comes first and gets 0, and B gets 1.
  std::map<std::string, std::string> by_canonical;
  for (const auto& [name, language] : table) by_canonical.emplace(dirtally::ascii_lower(name), name);
  std::map<std::string, std::uint32_t> out;
  std::uint32_t id = 0;
  // The numbers must be given out in this loop, in canonical order, because the map returned is
  // sorted by folder name instead.
  for (const auto& [canonical, name] : by_canonical) out.emplace(table.at(name).fs_name.value_or(name), id++);
  return out;
}

// %a loses no bits: 1.0 becomes 0x1p+0 and 0.1 becomes 0x1.999999999999ap-4. The longest finite
// double takes well under 40 characters.
std::string hex(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

struct Centroid {
  // Pairs of token index and weight, in rising order of index once read_model has sorted them.
  std::vector<std::pair<std::uint16_t, double>> weights;
};

struct Model {
  std::vector<std::string> tokens;  // by index
  std::vector<double> icf;
  // A language without a centroid in the file keeps an empty entry, so that positions still equal
  // ids.
  std::vector<Centroid> centroids;  // by LanguageId
};

template <class T>
T checked(simdjson::simdjson_result<T> result, const std::string& what) {
  // Turns a simdjson error into a Failure that names the part of the model being read; past this
  // line the value is known to be present.
  if (result.error()) throw Failure{"samples.json: " + what + ": " + simdjson::error_message(result.error())};
  return result.value_unsafe();
}

Model read_model(const std::string& json, const std::map<std::string, std::uint32_t>& ids) {
  simdjson::dom::parser parser;
  const simdjson::dom::element root = checked(parser.parse(json), "not JSON");
  Model model;
  const auto vocabulary = checked(root["vocabulary"].get_object(), "vocabulary");
  // Sized by the number of entries, so that the check below can demand a full numbering: with
  // three entries, the indices 0, 1 and 3 fail at 3, and 0, 1 and 1 fail at the second 1.
  model.tokens.resize(vocabulary.size());
  for (const auto field : vocabulary) {
    const std::uint64_t index = checked(field.value.get_uint64(), "vocabulary index");
    if (index >= model.tokens.size() || !model.tokens[index].empty())
      throw Failure{"samples.json: vocabulary indices are not 0 to its size"};
    model.tokens[index] = std::string(field.key);
  }
  // At most 65534 tokens pass, so an index fits in 16 bits, and so does the index plus one that
  // token_slots stores.
  if (model.tokens.size() >= 0xFFFF) throw Failure{"samples.json: too many tokens for 16-bit indices"};
  if (!std::ranges::is_sorted(model.tokens)) throw Failure{"samples.json: vocabulary not in byte order"};
  for (const auto value : checked(root["icf"].get_array(), "icf"))
    model.icf.push_back(checked(value.get_double(), "icf"));
  if (model.icf.size() != model.tokens.size()) throw Failure{"samples.json: icf and vocabulary differ in size"};
  model.centroids.resize(ids.size());
  for (const auto language : checked(root["centroids"].get_object(), "centroids")) {
    const auto found = ids.find(std::string(language.key));
    if (found == ids.end()) throw Failure{"samples.json: centroid of unknown language " + std::string(language.key)};
    auto& weights = model.centroids[found->second].weights;
    for (const auto weight : checked(language.value.get_object(), "centroid")) {
      const std::string key(weight.key);
      const unsigned long index = std::stoul(key);
      // std::stoul accepts forms such as "07", "+7" and "7x", all as 7. Writing the number back
      // and comparing it with the key rejects them. A key that does not start with a number makes
      // stoul throw, which main reports.
      if (index >= model.tokens.size() || std::to_string(index) != key)
        throw Failure{"samples.json: bad index " + key + " in centroid " + std::string(language.key)};
      weights.emplace_back(static_cast<std::uint16_t>(index), checked(weight.value.get_double(), "weight"));
    }
    // The keys are strings and may stand in any order in the JSON, such as "10" before "9"; the
    // sort puts them in numeric order.
    std::ranges::sort(weights);
  }
  return model;
}

// Builds an open-addressing hash table with linear probing. A slot holds a token's index plus one,
// and 0 marks it empty. A lookup starts at the hash and steps forward until it meets the token or
// a 0.
std::vector<std::size_t> token_slots(const std::vector<std::string>& tokens) {
  // A power of two, so that the mask size - 1 can stand in for a modulo, and at least twice the
  // number of tokens, so that half the slots stay empty and probing ends. Five tokens need 10
  // slots and get 16.
  std::size_t size = 8;
  while (size < tokens.size() * 2) size *= 2;
  std::vector<std::size_t> slots(size, 0);
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    // A lookup has to use this same token_hash and mask, or it starts at the wrong slot.
    // Collisions move on by one and wrap round: in 16 slots, a second token that hashes to 15 goes
    // to slot 0 if that is free.
    std::size_t i = dirtally::classifier_data::token_hash(tokens[t]) & (size - 1);
    while (slots[i] != 0) i = (i + 1) & (size - 1);
    slots[i] = t + 1;
  }
  return slots;
}

template <class Values, class Format>
std::string rows(const Values& values, Format format) {
  // Ten values give one line of eight and one of two. The comma after the last value is allowed in
  // a C++ initializer list.
  std::ostringstream out;
  std::size_t column = 0;
  for (const auto& value : values) {
    out << (column == 0 ? "    " : " ") << format(value) << ",";
    if (++column == 8) {
      out << "\n";
      column = 0;
    }
  }
  if (column) out << "\n";
  return out.str();
}

std::string generate(const Model& model) {
  std::string text;
  // The tokens are joined without separators, so the offsets hold one entry more than there are
  // tokens: "ab" and "c" give the text "abc" and the offsets 0, 2, 3. Token 1 runs from 2 to 3.
  std::vector<std::uint32_t> offsets{0};
  for (const auto& token : model.tokens) {
    text += token;
    offsets.push_back(static_cast<std::uint32_t>(text.size()));
  }
  std::vector<std::uint16_t> indices;
  std::vector<double> weights;
  std::ostringstream ranges;
  for (const auto& centroid : model.centroids) {
    // Written before the weights are appended, so indices.size() is where this centroid starts.
    // Centroids of 3 and 2 weights give {0u, 3u} and {3u, 2u}; an empty one gets the length 0.
    ranges << "    {" << indices.size() << "u, " << centroid.weights.size() << "u},\n";
    for (const auto& [index, weight] : centroid.weights) {
      indices.push_back(index);
      weights.push_back(weight);
    }
  }
  auto number = [](auto value) { return std::to_string(value) + "u"; };
  std::ostringstream out;
  // The arrays go into an unnamed namespace, so other sources reach them only through the accessor
  // functions written after it. The order of the arrays' values is that of the model: by token
  // index for ICF, by LanguageId for CENTROIDS.
  out << "// Written by tools/gen_classifier_tables.cpp from Linguist's samples.json; not to be edited.\n"
      << "#include \"detect/classifier_data.h\"\n\nnamespace dirtally::classifier_data {\n\nnamespace {\n\n"
      << "constexpr char TOKENS[] =\n    " << generated::literal(text) << ";\n\n"
      << "constexpr std::uint32_t TOKEN_OFFSETS[] = {\n"
      << rows(offsets, number) << "};\n\n"
      << "constexpr std::uint16_t TOKEN_SLOTS[] = {\n"
      << rows(token_slots(model.tokens), number) << "};\n\n"
      << "constexpr double ICF[] = {\n"
      << rows(model.icf, hex) << "};\n\n"
      << "constexpr CentroidRange CENTROIDS[] = {\n"
      << ranges.str() << "};\n\n"
      << "constexpr std::uint16_t CENTROID_INDICES[] = {\n"
      << rows(indices, number) << "};\n\n"
      << "constexpr double CENTROID_WEIGHTS[] = {\n"
      << rows(weights, hex) << "};\n\n"
      << "}  // namespace\n\n"
      << "std::string_view token(std::uint32_t index) {\n"
      << "  return {TOKENS + TOKEN_OFFSETS[index], TOKEN_OFFSETS[index + 1] - TOKEN_OFFSETS[index]};\n}\n"
      << "std::span<const std::uint16_t> token_slots() { return TOKEN_SLOTS; }\n"
      << "std::span<const double> inverse_class_frequencies() { return ICF; }\n"
      << "std::span<const CentroidRange> centroids() { return CENTROIDS; }\n"
      << "std::span<const std::uint16_t> centroid_indices() { return CENTROID_INDICES; }\n"
      << "std::span<const double> centroid_weights() { return CENTROID_WEIGHTS; }\n"
      << "\n}  // namespace dirtally::classifier_data\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_classifier_tables <languages.json> <samples.json> <classifier_data.cpp>\n");
    return 2;
  }
  try {
    auto table = linguist::parse_languages(read_file(argv[1]));
    if (!table) throw Failure{std::string(argv[1]) + ": " + table.error()};
    const Model model = read_model(read_file(argv[2]), folder_ids(*table));
    // The text is generated in full before write_file is called, so a model that fails a check
    // leaves the output file untouched.
    if (!generated::write_file(argv[3], generate(model))) throw Failure{std::string(argv[3]) + ": cannot write"};
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    return 1;
  } catch (const std::exception& error) {
    // These exceptions carry no file name, for instance the one std::stoul throws on a bad
    // centroid key, so the path of the model is put in front.
    std::fprintf(stderr, "%s: %s\n", argv[2], error.what());
    return 1;
  }
  return 0;
}
