#pragma once
// The Linguist table as the reader builds it from the shipped JSON, for the
// tests of the reader and of the build-time tables made from it.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "linguist/extension_index.h"
#include "linguist/registry_builder.h"
#include "linguist/table_reader.h"

namespace test_tables {

inline const std::string& languages_json() {
  static const std::string text = [] {
    std::ifstream file(DIRTALLY_LANGUAGES_JSON, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " DIRTALLY_LANGUAGES_JSON);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }();
  return text;
}

// GCC 12 takes the destruction of the expected's string for a free of a
// stack object (-Wfree-nonheap-object); a known false positive.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
inline const linguist::LanguageMap& languages() {
  static const linguist::LanguageMap table = [] {
    auto read = linguist::parse_languages(languages_json());
    if (!read) throw std::runtime_error(read.error());
    return std::move(*read);
  }();
  return table;
}
#pragma GCC diagnostic pop

inline const linguist::ExtensionIndex& extension_index() {
  static const linguist::ExtensionIndex index = linguist::build_extension_index(languages());
  return index;
}

inline const linguist::LanguageRegistry& registry() {
  static const linguist::LanguageRegistry built = linguist::build_registry(languages(), extension_index());
  return built;
}

inline auto detect(std::string_view path) {
  return linguist::detect_language_by_extension(languages(), extension_index(), path);
}

}  // namespace test_tables
