// The map's members beyond the JSON report: each directory's subtree (with
// direct counts, where it differs from the count) and languages, in every
// measure of the run, and the colours of the languages present.
#include "render/map_members.h"

#include <algorithm>
#include <array>

#include "lang.h"

namespace dirtally {

namespace {

// A value's digits and the comma after it, as most counts take them; the
// buffer's slack covers the rest.
constexpr std::size_t VALUE_BYTES = 8;

class MapMembers final : public JsonReportExtras {
 public:
  explicit MapMembers(const ReportInput& input)
      : input_(input), languages_(shown_languages(input.scan, input.options.count_mode)) {
    for_each_measure(input.options.measures, [&](const MeasureRow& row) { measures_[measure_count_++] = row.measure; });
  }

  void top_members(JsonWriter& writer) override {
    std::vector<bool> present(language_count(), false);
    for (const auto& counted : input_.scan.languages)
      if (counted.tally.files() > 0) present[counted.language] = true;
    if (input_.base)
      for (const auto& counted : input_.base->languages)
        if (counted.tally.files() > 0) present[counted.language] = true;
    write_language_colors(writer, present);
  }

  void node_members(JsonWriter& writer, DirIndex dir) override {
    if (input_.options.count_mode == CountMode::Direct) {
      writer.key("subtree");
      values(writer, input_.subtree[dir]);
      if (input_.base) {
        writer.key("base_subtree");
        values(writer, input_.base->subtree[dir]);
      }
    }
    writer.key("languages");
    writer.begin_object(COMPACT);
    for (const auto& counted : languages_[dir]) {
      writer.prepared_key(language_key(counted.language));
      values(writer, counted.tally);
    }
    writer.end_object();
  }

  // The bytes the shown directories' members take, so that a page of
  // millions of entries is written without regrowing.
  std::size_t size_hint(const std::vector<bool>& visible) const override {
    const std::size_t tally = measure_count_ == 1 ? VALUE_BYTES : 2 + measure_count_ * VALUE_BYTES;
    const std::size_t subtrees = input_.options.count_mode == CountMode::Direct ? (input_.base ? 2 : 1) : 0;
    std::size_t total = 0;
    for (std::size_t dir = 0; dir < languages_.size(); ++dir) {
      if (!visible[dir]) continue;
      total += subtrees * tally;
      for (const auto& counted : languages_[dir]) total += language_name(counted.language).size() + 3 + tally;
    }
    return total;
  }

 private:
  // The file count alone when the run counts nothing else; otherwise each
  // measure of the run in the measure table's order, as the report's
  // "total_…" members stand.
  void values(JsonWriter& writer, const Tally& tally) const {
    if (measure_count_ == 1) {
      writer.number(tally.files());
      return;
    }
    writer.begin_array(COMPACT);
    for (std::size_t i = 0; i < measure_count_; ++i) writer.number(tally[measures_[i]]);
    writer.end_array();
  }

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
  // The run's measures, files first.
  std::array<Measure, MEASURE_COUNT> measures_{};
  std::size_t measure_count_ = 0;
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
