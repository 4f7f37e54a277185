/*
 * Settles whether a file counts in two stages: may_count() judges the name, so that a file it
 * refuses need not be read, then classify() runs detection on the first bytes. The header filter
 * acts only in the first stage, so classify() relies on may_count() having passed the name. For a
 * refused file that was read, not_counted() repeats the detection to find the reason.
 */
#include "detect/linguist_classifier.h"

#include <algorithm>

#include "detect/detect.h"
#include "detect/strategies.h"
#include "lang/extension_hash.h"

namespace dirtally {

namespace {

// A name without an extension is no header, so Exclude passes it and Only refuses it.
bool passes_headers(const Selection& selection, std::optional<std::string_view> ext) {
  if (selection.headers == HeaderFilter::None) return true;
  const bool header = ext && std::ranges::any_of(HEADER_EXTS, [&](std::string_view h) {
                        return std::ranges::equal(*ext, h, [](char a, char b) { return ascii_lower_char(a) == b; });
                      });
  return selection.headers == HeaderFilter::Exclude ? !header : header;
}

}  // namespace

// Both selection_ and languages_ refer to the caller's selection, which must outlive this object.
LinguistClassifier::LinguistClassifier(const Selection& selection)
    : selection_(selection),
      languages_(std::ranges::all_of(selection.languages, [](bool b) { return b; }) ? nullptr : &selection.languages) {
  std::vector<std::pair<std::string, std::uint32_t>> exts;
  for (const auto& ext : selection.extensions) exts.emplace_back(ext, 0);
  if (!exts.empty()) extensions_ = make_extension_table(exts);
}

bool LinguistClassifier::asked_for(std::optional<std::string_view> ext) const {
  return ext && !extensions_.slots.empty() && find_extension(extensions_, *ext);
}

bool LinguistClassifier::may_count(std::string_view name) const {
  const auto ext = file_extension(name);
  if (!passes_headers(selection_, ext)) return false;
  return asked_for(ext) || may_detect_as_selected(name, std::nullopt, languages_);
}

std::optional<Classified> LinguistClassifier::classify(std::string_view name, std::span<const char> head,
                                                       std::uint64_t size) const {
  const Detection detection = detect_language(name, head, size);
  // NO_LANGUAGE is ruled out before it could index the vector; a file whose extension was asked
  // for still counts without a language.
  const bool selected = detection.language != NO_LANGUAGE && (!languages_ || (*languages_)[detection.language]);
  if (!selected && !asked_for(file_extension(name))) return std::nullopt;
  return Classified{detection.language, detection.strategy};
}

NotCounted LinguistClassifier::not_counted(std::string_view name, std::span<const char> head, std::uint64_t size,
                                           bool read) const {
  if (!read) return {Reason::Unselected, NO_LANGUAGE};
  const Detection detection = detect_language(name, head, size);
  // A detected language outranks the other reasons, and an empty file is reported before its bytes
  // are examined.
  if (detection.language != NO_LANGUAGE) return {Reason::Unselected, detection.language};
  if (size == 0) return {Reason::Empty, NO_LANGUAGE};
  if (detect::is_binary(head)) return {Reason::Binary, NO_LANGUAGE};
  return {};
}

}  // namespace dirtally
