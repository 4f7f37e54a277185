// The map's members beyond the JSON report: each directory's subtree (with
// direct counts, where it differs from the count) and languages, and the
// colours of the languages present.
#include "render/map_members.h"

#include <algorithm>

#include "lang.h"

namespace dirtally {

namespace {

class MapMembers final : public JsonReportExtras {
 public:
  explicit MapMembers(const ReportInput& input)
      : input_(input), languages_(shown_languages(input.scan, input.options.count_mode)) {}

  void top_members(JsonWriter& writer) override {
    std::vector<bool> present(input_.scan.languages.size(), false);
    for (LanguageId language = 0; language < present.size(); ++language)
      present[language] =
          input_.scan.languages[language].files() > 0 || (input_.base && input_.base->languages[language].files() > 0);
    write_language_colors(writer, present);
  }

  void node_members(JsonWriter& writer, DirIndex dir) override {
    const Measure area = input_.options.measures.has(Measure::Lines) ? Measure::Lines : Measure::Files;
    if (input_.options.count_mode == CountMode::Direct) {
      writer.key("subtree");
      writer.number(input_.subtree[dir][area]);
      if (input_.base) {
        writer.key("base_subtree");
        writer.number(input_.base->subtree[dir][area]);
      }
    }
    writer.key("languages");
    writer.begin_object(COMPACT);
    for (const auto& counted : languages_[dir]) {
      writer.prepared_key(language_key(counted.language));
      writer.number(counted.tally[area]);
    }
    writer.end_object();
  }

  // The bytes the shown directories' languages take, so that a page of
  // millions of entries is written without regrowing.
  std::size_t size_hint(const std::vector<bool>& visible) const override {
    std::size_t total = 0;
    for (std::size_t dir = 0; dir < languages_.size(); ++dir) {
      if (!visible[dir]) continue;
      for (const auto& counted : languages_[dir]) total += language_name(counted.language).size() + 10;
    }
    return total;
  }

 private:
  // "name": per language, made at first use: a language's key is written
  // once per directory that has it.
  const std::string& language_key(LanguageId language) {
    if (language >= keys_.size()) keys_.resize(language_count());
    std::string& key = keys_[language];
    if (key.empty()) {
      key = '"';
      append_json_escaped(key, language_name(language));
      key += "\":";
    }
    return key;
  }

  const ReportInput& input_;
  std::vector<std::vector<LanguageTally>> languages_;
  std::vector<std::string> keys_;
};

}  // namespace

void write_language_colors(JsonWriter& writer, const std::vector<bool>& present) {
  writer.key("colors");
  writer.begin_object(COMPACT);
  for (LanguageId language = 0; language < present.size(); ++language) {
    const auto color = language_color(language);
    if (!present[language] || color.empty()) continue;
    writer.escaped_key(language_name(language));
    writer.string(color);
  }
  writer.end_object();
}

std::unique_ptr<JsonReportExtras> make_map_members(const ReportInput& input) {
  return std::make_unique<MapMembers>(input);
}

}  // namespace dirtally
