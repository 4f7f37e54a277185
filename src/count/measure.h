#pragma once
// What is counted of a set of files, as data: one row per measure, in report
// order. Every report, both pages, --compare's changes and --history loop
// over this table, so a new measure is one row here plus the code that
// measures it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dirtally {

enum class Measure : std::uint8_t { Files, Lines, Code, Comments, Blanks, Bytes };
inline constexpr std::size_t MEASURE_COUNT = 6;

struct MeasureRow {
  Measure measure;
  // The node's JSON member ("lines"), and the word the pages offer; the
  // base side's twin in a comparison ("base_lines").
  std::string_view key;
  std::string_view base_key;
  // A text node's nouns: "1 line", "2 lines".
  std::string_view singular;
  std::string_view plural;
  // The text totals' label: "Total lines: N".
  std::string_view total_label;
  // The text line of the top languages by this measure ("Lines by language
  // (Top 5): …"); empty when the report has none.
  std::string_view by_language_label;
  // The JSON report's members: "total_lines", "language_lines".
  std::string_view json_total;
  std::string_view json_languages;
  // The file's content must be read to measure it.
  bool needs_content;
  // The value depends on the file's language, not on its bytes alone.
  bool depends_on_language;
};

inline constexpr MeasureRow MEASURES[MEASURE_COUNT] = {
    {Measure::Files, "files", "base_files", "file", "files", "Total matching files", "Languages", "total_files",
     "language_counts", false, false},
    {Measure::Lines, "lines", "base_lines", "line", "lines", "Total lines", "Lines by language", "total_lines",
     "language_lines", true, false},
    {Measure::Code, "code", "base_code", "code", "code", "Total code lines", "Code lines by language", "total_code",
     "language_code", true, true},
    {Measure::Comments, "comments", "base_comments", "comment", "comments", "Total comment lines", "", "total_comments",
     "language_comments", true, true},
    {Measure::Blanks, "blanks", "base_blanks", "blank", "blanks", "Total blank lines", "", "total_blanks",
     "language_blanks", true, true},
    {Measure::Bytes, "bytes", "base_bytes", "byte", "bytes", "Total bytes", "Bytes by language", "total_bytes",
     "language_bytes", false, false},
};

constexpr const MeasureRow& measure_row(Measure measure) { return MEASURES[static_cast<std::size_t>(measure)]; }

constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < MEASURE_COUNT; ++i)
    if (static_cast<std::size_t>(MEASURES[i].measure) != i) return false;
  return true;
}
static_assert(rows_in_order(), "the measure table is indexed by Measure");

// The measures a run counts; files always.
class MeasureSet {
 public:
  constexpr MeasureSet() = default;
  constexpr MeasureSet& add(Measure measure) {
    bits_ |= bit(measure);
    return *this;
  }
  constexpr bool has(Measure measure) const { return (bits_ & bit(measure)) != 0; }
  // Any measure besides the file count.
  constexpr bool beyond_files() const { return (bits_ & ~bit(Measure::Files)) != 0; }
  constexpr bool needs_content() const {
    for (const MeasureRow& row : MEASURES)
      if (has(row.measure) && row.needs_content) return true;
    return false;
  }
  friend constexpr bool operator==(MeasureSet, MeasureSet) = default;

 private:
  static constexpr std::uint8_t bit(Measure measure) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(measure));
  }
  std::uint8_t bits_ = bit(Measure::Files);
};

// Calls f(row) for each measure of the set, in report order.
template <class F>
constexpr void for_each_measure(MeasureSet set, F&& f) {
  for (const MeasureRow& row : MEASURES)
    if (set.has(row.measure)) f(row);
}

// The measures of the set other than the file count, in report order.
template <class F>
constexpr void for_each_extra_measure(MeasureSet set, F&& f) {
  for (const MeasureRow& row : MEASURES)
    if (row.measure != Measure::Files && set.has(row.measure)) f(row);
}

}  // namespace dirtally
