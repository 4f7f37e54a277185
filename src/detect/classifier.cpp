// Linguist's classifier: the file's tokens that the model knows, weighted by
// their counts and inverse class frequencies and scaled to length 1, scored
// against each candidate's centroid by dot product. Every sum runs over the
// tokens in order of first appearance, as Linguist's do, so the scores are
// its doubles exactly.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "detect/classifier_data.h"
#include "detect/strategies.h"
#include "detect/tokenizer.h"

namespace dirtally::detect {
namespace {

namespace data = classifier_data;

std::uint32_t vocabulary_index(std::string_view token) {
  const auto slots = data::token_slots();
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = data::token_hash(token) & mask;; i = (i + 1) & mask) {
    const std::uint16_t slot = slots[i];
    if (slot == 0) return UINT32_MAX;
    if (data::token(slot - 1u) == token) return slot - 1u;
  }
}

// A file's known tokens: counts by vocabulary index, and the indices in
// order of first appearance. One per thread, kept between files.
struct Counts {
  std::vector<std::uint32_t> by_index;
  std::vector<std::uint16_t> order;
  std::vector<double> weights;  // beside order

  static void take(void* context, const char* token, std::size_t size) {
    auto& counts = *static_cast<Counts*>(context);
    const std::uint32_t index = vocabulary_index({token, size});
    if (index == UINT32_MAX) return;
    if (counts.by_index[index]++ == 0) counts.order.push_back(static_cast<std::uint16_t>(index));
  }
};

// The centroid's weight for a vocabulary index; false where it has none.
bool centroid_weight(const data::CentroidRange& range, std::uint16_t index, double& weight) {
  const auto indices = data::centroid_indices().subspan(range.first, range.count);
  const auto found = std::ranges::lower_bound(indices, index);
  if (found == indices.end() || *found != index) return false;
  weight = data::centroid_weights()[range.first + static_cast<std::size_t>(found - indices.begin())];
  return true;
}

}  // namespace

bool classifier_scores(const Candidates& candidates, std::span<const char> content, std::span<double> scores) {
  thread_local Counts counts;
  if (counts.by_index.empty()) counts.by_index.resize(data::inverse_class_frequencies().size());
  TokenSink sink{&Counts::take, &counts};
  scan_tokens(content.first(std::min(content.size(), CLASSIFIER_SIZE)), sink);
  if (counts.order.empty()) return false;

  const auto icf = data::inverse_class_frequencies();
  counts.weights.clear();
  double squares = 0;
  for (const std::uint16_t index : counts.order) {
    const double weight = (1 + std::log(static_cast<double>(counts.by_index[index]))) * icf[index];
    counts.weights.push_back(weight);
    squares += weight * weight;
    counts.by_index[index] = 0;
  }
  const double norm = std::sqrt(squares);
  for (double& weight : counts.weights) weight /= norm;

  for (std::uint32_t c = 0; c < candidates.count; ++c) {
    const data::CentroidRange range = data::centroids()[candidates.ids[c]];
    double score = 0;
    for (std::size_t k = 0; k < counts.order.size(); ++k) {
      double weight = 0;
      if (centroid_weight(range, counts.order[k], weight)) score += counts.weights[k] * weight;
    }
    scores[c] = score;
  }
  counts.order.clear();
  return true;
}

LanguageId classifier_language(const Candidates& candidates, std::span<const char> content) {
  std::array<double, std::tuple_size_v<decltype(Candidates::ids)>> scores{};
  if (!classifier_scores(candidates, content, scores)) return NO_LANGUAGE;
  LanguageId best = NO_LANGUAGE;
  double best_score = 0;
  for (std::uint32_t c = 0; c < candidates.count; ++c)
    if (scores[c] > best_score) {
      best = candidates.ids[c];
      best_score = scores[c];
    }
  return best;
}

}  // namespace dirtally::detect
