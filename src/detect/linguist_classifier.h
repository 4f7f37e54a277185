#pragma once
// The classifier stage of --detect linguist: a file's language is the one
// GitHub Linguist's strategies give it (detect/detect.h), from its name and
// its first bytes. A file counts when that language is selected, or when its
// extension was asked for by name; --headers exclude and only still act by
// extension.
#include <optional>
#include <span>
#include <string_view>

#include "detect/extension_classifier.h"
#include "detect/extension_table.h"
#include "lang.h"

namespace dirtally {

class LinguistClassifier {
 public:
  // Needs each file's first bytes.
  static constexpr bool READS_CONTENT = true;

  explicit LinguistClassifier(const Selection& selection);

  // Whether the file could count, judged by its name alone; a file that
  // could not is not read.
  bool may_count(std::string_view name) const;
  // The verdict once the file's first bytes (and its real size) are known.
  std::optional<Classified> classify(std::string_view name, std::span<const char> head, std::uint64_t size) const;
  // Why a file that may_count() or classify() refused does not count; head
  // is empty when the file was not read.
  NotCounted not_counted(std::string_view name, std::span<const char> head, std::uint64_t size, bool read) const;
  // Whether --ext asked for the file's extension by name.
  bool asked_for_extension(std::string_view name) const { return asked_for(file_extension(name)); }

 private:
  bool asked_for(std::optional<std::string_view> ext) const;

  const Selection& selection_;
  // Null when every language is selected.
  const std::vector<bool>* languages_;
  // The --ext values.
  ExtensionTable extensions_;
};

}  // namespace dirtally
