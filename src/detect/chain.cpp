// The strategies in Linguist's order. A strategy that names one language
// decides; one that names several makes them the candidates; one that names
// none leaves the candidates as they were. Filename, shebang and extension
// narrow existing candidates to their own; XML and man page act only when
// there are none; heuristics replace them; the classifier chooses among
// those left.
#include <algorithm>

#include "detect/detect.h"
#include "detect/strategies.h"

namespace dirtally {

namespace detect {

bool Candidates::contains(LanguageId id) const { return std::ranges::find(view(), id) != view().end(); }

Candidates from_list(detection_data::LanguageList list) {
  Candidates out;
  for (const std::uint16_t id : detection_data::language_lists().subspan(list.first, list.count)) out.add(id);
  return out;
}

Candidates intersect(const Candidates& first, const Candidates& second) {
  Candidates out;
  for (const LanguageId id : first.view())
    if (second.contains(id)) out.add(id);
  return out;
}

std::string_view base_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

}  // namespace detect

namespace {

using detect::Candidates;

struct Chain {
  Candidates candidates;
  Detection result;

  // Takes a strategy's answer; true once it decides.
  bool take(const Candidates& answer, Strategy strategy) {
    if (answer.count == 1) result = {answer.ids[0], strategy};
    if (answer.count >= 2) candidates = answer;
    return answer.count == 1;
  }
  // Filename, shebang and extension keep only candidates they name themselves.
  bool narrow(const Candidates& own, Strategy strategy) {
    return take(candidates.count ? detect::intersect(candidates, own) : own, strategy);
  }
};

}  // namespace

std::string_view strategy_name(Strategy strategy) {
  static constexpr std::string_view NAMES[] = {"",        "modeline",   "filename",   "shebang",  "extension", "xml",
                                               "manpage", "heuristics", "classifier", "fallback", "attribute"};
  return NAMES[static_cast<std::size_t>(strategy)];
}

Detection detect_language(std::string_view path, std::span<const char> content, std::uint64_t size) {
  if (detect::is_binary(content)) return {};
  if (const LanguageId id = detect::modeline_language(content, size); id != NO_LANGUAGE)
    return {id, Strategy::Modeline};
  const std::string_view name = detect::base_name(path);
  Chain chain;
  if (chain.narrow(detect::filename_languages(name), Strategy::Filename)) return chain.result;
  if (chain.narrow(detect::shebang_languages(content), Strategy::Shebang)) return chain.result;
  const detect::SuffixFacts suffixes = detect::suffix_facts(name);
  if (!suffixes.generic && chain.narrow(detect::from_list(suffixes.languages), Strategy::Extension))
    return chain.result;
  const auto& fixed = detection_data::fixed_languages();
  if (chain.candidates.count == 0 && detect::has_xml_header(content, size)) return {fixed.xml, Strategy::Xml};
  if (chain.candidates.count == 0 && detect::is_manpage_name(path)) {
    chain.candidates.add(fixed.roff_manpage);
    chain.candidates.add(fixed.roff);
  }
  if (suffixes.heuristic_block != detection_data::NO_BLOCK &&
      chain.take(detect::heuristic_languages(suffixes.heuristic_block, content), Strategy::Heuristics))
    return chain.result;
  // The classifier, as Linguist runs it last: the best score above 0, else
  // the first candidate.
  if (chain.candidates.count < 2) return {};
  if (const LanguageId best = detect::classifier_language(chain.candidates, content); best != NO_LANGUAGE)
    return {best, Strategy::Classifier};
  return {chain.candidates.ids[0], Strategy::Fallback};
}

}  // namespace dirtally
