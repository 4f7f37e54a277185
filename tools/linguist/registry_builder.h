#pragma once
// The program's view of the Linguist table, built from the table as read:
// canonical names, aliases, and the one language of every extension. The build
// writes it out as constant data (tools/gen_language_tables.cpp); the tests
// compare that data with what this builds.
#include <string>
#include <unordered_map>
#include <vector>

#include "linguist/extension_index.h"
#include "linguist/types.h"

namespace linguist {

struct LanguageRegistry {
  // Lowercased language name or alias to canonical name.
  std::unordered_map<std::string, std::string> by_alias;
  // Canonical name to its normalised extensions: never empty, sorted, distinct.
  std::unordered_map<std::string, std::vector<std::string>> exts_by_lang;
  // Normalised extension to the one language it is assigned to.
  std::unordered_map<std::string, std::string> lang_by_ext;
};

LanguageRegistry build_registry(const LanguageMap& languages, const ExtensionIndex& index);

}  // namespace linguist
