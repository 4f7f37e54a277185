#pragma once
// The model of Linguist's classifier as constant data, written at build time
// by tools/gen_classifier_tables.cpp from Linguist's samples.json: the
// vocabulary, each token's inverse class frequency, and each language's
// centroid. Nothing of it is read until a file reaches the classifier.
#include <cstdint>
#include <span>
#include <string_view>

namespace dirtally::classifier_data {

// A language's centroid: a run of centroid_indices() (ascending) and of the
// weights beside them.
struct CentroidRange {
  std::uint32_t first;
  std::uint32_t count;
};

// The hash of the vocabulary's table: FNV-1a over the token's bytes.
inline std::uint32_t token_hash(std::string_view token) {
  std::uint32_t hash = 2166136261u;
  for (const char c : token) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

// The token with a vocabulary index; tokens are in byte order.
std::string_view token(std::uint32_t index);
// The vocabulary as an open-addressing table of a power of two slots, at
// most half full, hashed by token_hash: a token's index plus one, or 0.
std::span<const std::uint16_t> token_slots();
// By vocabulary index.
std::span<const double> inverse_class_frequencies();
// By LanguageId; an empty run for a language without samples.
std::span<const CentroidRange> centroids();
std::span<const std::uint16_t> centroid_indices();
std::span<const double> centroid_weights();

}  // namespace dirtally::classifier_data
