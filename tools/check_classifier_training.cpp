// Retrains Linguist's classifier from its samples folder with this program's
// tokenizer, and checks the result against the model that the program
// embeds (samples.json): the same vocabulary, the same inverse class
// frequencies bit for bit, and every centroid weight within 1e-12. A
// tokenizer that differs from Linguist's in any token a sample holds shows up
// as a vocabulary or frequency difference.
//
//   check_classifier_training <samples folder> <samples.json>
//
// tools/check_classifier_training.sh unpacks the samples and runs it.
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "detect/tokenizer.h"

namespace {

namespace fs = std::filesystem;

struct Sample {
  std::string language;
  std::string path;
  // Tokens in order of first appearance, with their counts.
  std::vector<std::pair<std::string, std::uint32_t>> tokens;
};

std::string read_file(const fs::path& path) {
  std::ifstream input(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

// directory_iterator yields entries in no set order, so they are sorted by the bytes of their file
// names. train adds doubles in sample order, and a floating-point sum depends on that order, so an
// unsorted list could change the last bits of a weight.
std::vector<fs::path> sorted_entries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path());
  std::ranges::sort(out,
                    [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return out;
}

Sample read_sample(const std::string& language, const fs::path& path) {
  Sample sample{language, path.string(), {}};
  // Maps a token to its place in sample.tokens. The tokens a, b, a give {a, 2}, {b, 1}: the third
  // finds place 0 and raises that count.
  std::unordered_map<std::string, std::size_t> seen;
  for (auto& token : dirtally::detect::tokenize(read_file(path))) {
    // The map makes its own copy of the token here, so the token can still be moved into
    // sample.tokens below.
    auto [it, added] = seen.emplace(token, sample.tokens.size());
    if (added)
      sample.tokens.emplace_back(std::move(token), 1);
    else
      ++sample.tokens[it->second].second;
  }
  return sample;
}

// Each file below samples/LANGUAGE/ and samples/LANGUAGE/filenames/, folders in byte order.
std::vector<Sample> read_samples(const fs::path& root) {
  std::vector<Sample> out;
  for (const auto& dir : sorted_entries(root)) {
    if (!fs::is_directory(dir)) continue;
    const std::string language = dir.filename().string();
    for (const auto& entry : sorted_entries(dir)) {
      // The files in filenames count as samples of the same language. Any other subfolder is
      // passed over, as neither branch takes it.
      if (entry.filename() == "filenames" && fs::is_directory(entry)) {
        for (const auto& file : sorted_entries(entry)) out.push_back(read_sample(language, file));
      } else if (fs::is_regular_file(entry)) {
        out.push_back(read_sample(language, entry));
      }
    }
  }
  return out;
}

// A sparse vector in insertion order.
struct Vector {
  std::vector<std::pair<std::uint32_t, double>> entries;
  // The place in entries of an index already added. add keeps the two in step, so entries must not
  // be reordered or erased on its own.
  std::unordered_map<std::uint32_t, std::size_t> at;

  void add(std::uint32_t index, double value) {
    auto [it, added] = at.emplace(index, entries.size());
    if (added)
      entries.emplace_back(index, value);
    else
      entries[it->second].second += value;
  }
  // Scales the vector to length 1: the values 3 and 4 have norm 5 and become 0.6 and 0.8. Without
  // entries the norm is 0, but then nothing is divided by it.
  void normalize() {
    double sum = 0;
    for (const auto& [index, value] : entries) sum += value * value;
    const double norm = std::sqrt(sum);
    for (auto& [index, value] : entries) value /= norm;
  }
};

struct Model {
  std::map<std::string, std::uint32_t> vocabulary;
  std::vector<double> icf;
  std::map<std::string, std::map<std::uint32_t, double>> centroids;
};

Model train(const std::vector<Sample>& samples) {
  Model model;
  std::unordered_map<std::string, std::uint32_t> sample_count;
  // A sample lists a token once however often it occurs, so this counts samples, not occurrences.
  for (const auto& sample : samples)
    for (const auto& [token, count] : sample.tokens) ++sample_count[token];
  // A token found in a single sample is left out, even if it occurs there many times. The 0 is a
  // placeholder, since ranks are known only once the map is complete.
  for (const auto& [token, count] : sample_count)
    if (count >= 2) model.vocabulary.emplace(token, 0);
  std::uint32_t next = 0;
  // std::map iterates in byte order of its keys, so the index of a token is its rank in that
  // order.
  for (auto& [token, index] : model.vocabulary) index = next++;

  std::vector<std::string> languages;
  std::map<std::string, std::size_t> language_index;
  for (const auto& sample : samples)
    if (language_index.emplace(sample.language, languages.size()).second) languages.push_back(sample.language);
  std::vector<std::uint32_t> languages_with(model.vocabulary.size(), 0);
  // One row per language, one column per vocabulary index. The marks let a token raise
  // languages_with once per language, however many of its samples hold it.
  std::vector<std::vector<bool>> seen(languages.size(), std::vector<bool>(model.vocabulary.size(), false));
  for (const auto& sample : samples) {
    auto& marks = seen[language_index[sample.language]];
    for (const auto& [token, count] : sample.tokens) {
      const auto found = model.vocabulary.find(token);
      if (found == model.vocabulary.end() || marks[found->second]) continue;
      marks[found->second] = true;
      ++languages_with[found->second];
    }
  }
  const auto language_total = static_cast<double>(languages.size());
  // The divisor is at least 1, because a vocabulary token comes from some sample. With 4
  // languages, a token found in all of them gets log(1) + 1 = 1, and one found in a single
  // language gets log(4) + 1, about 2.386.
  for (std::size_t i = 0; i < model.vocabulary.size(); ++i)
    model.icf.push_back(std::log(language_total / languages_with[i]) + 1);

  std::map<std::string, std::pair<Vector, std::uint32_t>> sums;
  for (const auto& sample : samples) {
    Vector vector;
    // The logarithm damps repetition: a count of 1 gives the factor 1, a count of 10 about 3.3.
    // Tokens outside the vocabulary add nothing to the norm either.
    for (const auto& [token, count] : sample.tokens) {
      const auto found = model.vocabulary.find(token);
      if (found != model.vocabulary.end())
        vector.add(found->second, (1 + std::log(static_cast<double>(count))) * model.icf[found->second]);
    }
    // Must come before the summing, so that a long sample pulls the mean of its language no harder
    // than a short one.
    vector.normalize();
    auto& [sum, count] = sums[sample.language];
    for (const auto& [index, value] : vector.entries) sum.add(index, value);
    ++count;
  }
  for (auto& [language, sum_count] : sums) {
    auto& [sum, count] = sum_count;
    for (auto& [index, value] : sum.entries) value /= count;
    // A mean of unit vectors is usually shorter than 1, so it is scaled again: (1, 0) and (0, 1)
    // average to (0.5, 0.5), which becomes about (0.707, 0.707).
    sum.normalize();
    // Creates the entry even if the samples of the language hold no vocabulary token; its centroid
    // is then empty rather than absent.
    auto& centroid = model.centroids[language];
    for (const auto& [index, value] : sum.entries) centroid.emplace(index, value);
  }
  return model;
}

// Returns the number of differences, of which the first 20 are printed. A missing key or a value
// of the wrong type makes simdjson throw, which ends the comparison and is caught in main.
int compare(const Model& model, simdjson::dom::element root) {
  int failures = 0;
  auto report = [&](const std::string& what) {
    if (++failures <= 20) std::printf("%s\n", what.c_str());
  };
  const simdjson::dom::object vocabulary = root["vocabulary"].get_object();
  std::size_t vocabulary_size = 0;
  for (const auto field : vocabulary) {
    ++vocabulary_size;
    const std::string token(field.key);
    // A negative index in the file becomes a huge unsigned number in the cast below, so it cannot
    // equal a 32-bit index.
    const auto found = model.vocabulary.find(token);
    if (found == model.vocabulary.end())
      report("vocabulary: missing " + token);
    else if (found->second != static_cast<std::uint64_t>(field.value.get_int64()))
      report("vocabulary: other index for " + token);
  }
  if (vocabulary_size != model.vocabulary.size())
    report("vocabulary: " + std::to_string(model.vocabulary.size()) + " tokens, not " +
           std::to_string(vocabulary_size));
  // The loop above walks the file's tokens, so tokens that only the trained model has must be
  // looked up the other way round.
  for (const auto& [token, index] : model.vocabulary)
    if (vocabulary[token].error()) report("vocabulary: extra " + token);
  std::size_t i = 0;
  for (const auto value : root["icf"].get_array()) {
    // Compared without tolerance. The bounds test comes first, so that surplus values in the file
    // are reported instead of read past the end of model.icf.
    if (i >= model.icf.size() || model.icf[i] != value.get_double()) report("icf: differs at " + std::to_string(i));
    ++i;
  }
  std::size_t weights = 0, exact = 0;
  double worst = 0;
  for (const auto language : root["centroids"].get_object()) {
    const auto found = model.centroids.find(std::string(language.key));
    if (found == model.centroids.end()) {
      report("centroids: missing " + std::string(language.key));
      continue;
    }
    std::size_t entries = 0;
    for (const auto weight : language.value.get_object()) {
      ++entries;
      ++weights;
      const auto index = static_cast<std::uint32_t>(std::stoul(std::string(weight.key)));
      const auto mine = found->second.find(index);
      const double theirs = weight.value.get_double();
      // A weight that the trained centroid lacks counts as 0, so the difference is the whole of
      // the file's weight.
      const double difference = mine == found->second.end() ? std::abs(theirs) : std::abs(mine->second - theirs);
      worst = std::max(worst, difference);
      if (difference == 0) ++exact;
      // Written as a negation so that a NaN, which fails any such comparison, is reported too.
      if (!(difference <= 1e-12))
        report("centroids: " + std::string(language.key) + " " + std::string(weight.key) + " differs by " +
               std::to_string(difference));
    }
    // Catches indices that the trained centroid has and the file lacks, which the loop over the
    // file's weights does not visit.
    if (entries != found->second.size()) report("centroids: " + std::string(language.key) + " has other entries");
  }
  if (model.centroids.size() != root["centroids"].get_object().size()) report("centroids: other languages");
  std::printf(
      "vocabulary %zu tokens, icf %zu values, %zu centroids with %zu weights (%zu bit for bit, "
      "largest difference %.3g)\n",
      model.vocabulary.size(), model.icf.size(), model.centroids.size(), weights, exact, worst);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: check_classifier_training <samples folder> <samples.json>\n");
    return 2;
  }
  try {
    const auto samples = read_samples(argv[1]);
    std::printf("%zu samples\n", samples.size());
    const Model model = train(samples);
    // The parser owns the document that root points into, so it must outlive the call of compare.
    simdjson::dom::parser parser;
    const simdjson::dom::element root = parser.load(argv[2]);
    const int failures = compare(model, root);
    // The OK format has no place for the number, and printf ignores surplus arguments. The exit
    // status is 0 for a match, 1 for differences and 2 for wrong usage or an exception.
    std::printf(failures ? "FAIL: %d differences\n" : "OK\n", failures);
    return failures ? 1 : 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}
