// Which files the walk need not read: the reasoning is in detect.h.
#include "detect/detect.h"
#include "detect/strategies.h"

namespace dirtally {
namespace {

namespace data = detection_data;

bool any_selected(std::span<const LanguageId> ids, const std::vector<bool>& selected) {
  for (const LanguageId id : ids)
    if (id < selected.size() && selected[id]) return true;
  return false;
}

bool any_selected(std::span<const std::uint16_t> ids, const std::vector<bool>& selected) {
  for (const std::uint16_t id : ids)
    if (id < selected.size() && selected[id]) return true;
  return false;
}

// Every language the strategies that need no modeline or XML header could
// name for this path: a superset of what a file above 1 MiB can be.
bool large_file_may_be_selected(std::string_view path, const std::vector<bool>& selected) {
  const std::string_view name = detect::base_name(path);
  if (any_selected(detect::filename_languages(name).view(), selected)) return true;
  if (any_selected(data::interpreter_languages(), selected)) return true;
  const detect::SuffixFacts suffixes = detect::suffix_facts(name);
  if (!suffixes.generic && any_selected(detect::from_list(suffixes.languages).view(), selected)) return true;
  const auto& fixed = data::fixed_languages();
  const LanguageId manpage[] = {fixed.roff_manpage, fixed.roff};
  if (detect::is_manpage_name(path) && any_selected(manpage, selected)) return true;
  if (suffixes.heuristic_block == data::NO_BLOCK) return false;
  const data::Block& block = data::blocks()[suffixes.heuristic_block];
  for (const auto& rule : data::rules().subspan(block.first_rule, block.rule_count))
    if (any_selected(detect::from_list(rule.languages).view(), selected)) return true;
  return false;
}

}  // namespace

bool may_detect_as_selected(std::string_view path, std::optional<std::uint64_t> size,
                            const std::vector<bool>* selected) {
  if (!selected || !size) return true;
  if (*size == 0) {
    const LanguageId language = detect_language(path, {}, 0).language;
    return language != NO_LANGUAGE && language < selected->size() && (*selected)[language];
  }
  if (*size <= detect::VIEWABLE_SIZE) return true;
  return large_file_may_be_selected(path, *selected);
}

}  // namespace dirtally
