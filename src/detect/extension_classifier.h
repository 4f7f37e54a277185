#pragma once
// The classifier stage by extension alone: a file's extension gives its
// candidate languages, and the first of them, the one the extension is
// counted under, is its language. A file counts when the selection takes its
// extension.
#include <optional>
#include <string_view>

#include "detect/extension_table.h"
#include "lang.h"
#include "model.h"

namespace dirtally {

// The extension of a file name: the text after its last dot. None for names
// without a dot or whose only dot leads; empty for a trailing dot.
inline std::optional<std::string_view> file_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string_view(name.data() + dot + 1, name.size() - dot - 1);
}

class ExtensionClassifier {
 public:
  // Never needs a file's content.
  static constexpr bool READS_CONTENT = false;

  explicit ExtensionClassifier(const ExtensionSelection& selection);

  // Absent when the file does not count.
  [[gnu::always_inline]] std::optional<Classified> classify(std::string_view name) const {
    auto ext = file_extension(name);
    if (!ext) return std::nullopt;
    if (auto known = find_known_extension(*ext)) {
      if (!selection_.known[*known]) return std::nullopt;
      return Classified{extension_language(*known), Strategy::Extension};
    }
    if (others_.slots.empty() || !find_extension(others_, *ext)) return std::nullopt;
    return Classified{};
  }

  // Why a file that classify() refused does not count.
  NotCounted not_counted(std::string_view name) const {
    auto ext = file_extension(name);
    if (!ext) return {};
    if (auto known = find_known_extension(*ext)) return {Reason::Unselected, extension_language(*known)};
    return {};
  }

 private:
  const ExtensionSelection& selection_;
  // Selected extensions the language table does not know; they have no language.
  ExtensionTable others_;
};

}  // namespace dirtally
