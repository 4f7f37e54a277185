/*
 * Builds the text and JSON histories of a run, plus the JSON head and the timestamp that the HTML
 * history uses too. Each report writes its opening into the shared pending text when constructed,
 * appends one part per added commit, and closes in finish. The caller may empty the pending text
 * between commits, so nothing here reads back what was already written.
 */
#include "render/history.h"

#include <ctime>

#include "lang.h"
#include "render/json_report.h"

namespace dirtally {

namespace {

// One line per commit: "2024-03-01 0123456789ab 120 c=100,go=20", under a
// line that names the columns.
class TextHistory final : public HistoryReport {
 public:
  // Keeps a reference to the options, not to the head, so the options must outlive the report.
  explicit TextHistory(const HistoryHead& head) : options_(head.options) {
    pending_ = options_.caption + " file statistics, history of " + std::to_string(head.commits) +
               (head.commits == 1 ? " commit:\n" : " commits:\n");
    pending_ += TEXT_SEPARATOR;
    pending_ += "date commit";
    // The same walk over the measures as in add, so the column names line up with the numbers
    // below them.
    for_each_measure(options_.measures, [&](const MeasureRow& row) {
      pending_ += ' ';
      pending_ += row.key;
    });
    pending_ += " languages\n";
  }

  void add(const ReportInput& input, const CommitInfo& commit) override {
    const ScanResult& result = input.scan;
    pending_ += utc_timestamp(commit.time).substr(0, 10);
    pending_ += ' ';
    pending_ += commit.id.substr(0, 12);
    for_each_measure(options_.measures, [&](const MeasureRow& row) {
      pending_ += ' ';
      pending_ += std::to_string(result.total[row.measure]);
    });
    pending_ += ' ';
    // Ranked by file count whichever measures the run shows.
    pending_ += top_languages(present_languages(result), Measure::Files);
    pending_ += '\n';
    // Summed over commits, so a file present in three commits counts three times; commits of 100
    // and 120 files make the final rate use 220.
    files_ += result.total.files();
  }

  // The lines above use only totals and languages, never the tree.
  bool needs_directories() const override { return false; }

  std::string finish(double elapsed_seconds) override {
    std::string out = std::move(pending_);
    out += TEXT_SEPARATOR;
    out += scan_time_line(elapsed_seconds, files_);
    return out;
  }

 private:
  const ReportOptions& options_;
  std::uint64_t files_ = 0;
};

// Each style indents two spaces deeper than the one before, and its last string steps back to the
// enclosing level: commits close at two spaces, a single commit at four.
constexpr JsonStyle PRETTY_TOP{"\n  ", ",\n  ", ": ", "\n"};
constexpr JsonStyle PRETTY_COMMITS{"\n    ", ",\n    ", "", "\n  "};
constexpr JsonStyle PRETTY_COMMIT{"\n      ", ",\n      ", ": ", "\n    "};
// The nodes of a commit's tree stand two levels deeper than a report's.
constexpr std::size_t COMMIT_TREE_LEVELS = 2;

// The head members, then "commits": each commit's totals and tree, written
// into the pending text as it is added.
class JsonHistory final : public HistoryReport {
 public:
  // The writer appends to the base class's pending text, which is constructed before it. The
  // object and the "commits" array stay open across all calls to add.
  explicit JsonHistory(const HistoryHead& head) : pretty_(head.options.json_pretty), writer_(pending_) {
    writer_.begin_object(pretty_ ? PRETTY_TOP : COMPACT);
    write_history_head(writer_, head);
    writer_.key("commits");
    writer_.begin_array(pretty_ ? PRETTY_COMMITS : COMPACT);
  }

  void add(const ReportInput& input, const CommitInfo& commit) override {
    const ScanResult& result = input.scan;
    const MeasureSet measures = input.options.measures;
    JsonWriter& writer = writer_;
    writer.begin_object(pretty_ ? PRETTY_COMMIT : COMPACT);
    writer.key("commit");
    writer.string(commit.id);
    writer.key("date");
    writer.string(utc_timestamp(commit.time));
    const auto present = present_languages(result);
    for_each_measure(measures, [&](const MeasureRow& row) {
      writer.key(row.json_languages);
      language_members(writer, present, row.measure, pretty_);
    });
    for_each_measure(measures, [&](const MeasureRow& row) {
      writer.key(row.json_total);
      writer.number(result.total[row.measure]);
    });
    writer.key("dirs_with_files");
    writer.number(result.dirs_with_files);
    writer.key("tree");
    write_json_tree(writer, input, report_visibility(input), pretty_, COMMIT_TREE_LEVELS, nullptr);
    writer.end_object();
  }

  // Closes what the constructor opened, innermost first, and returns only the text not yet taken.
  // The elapsed time is not reported.
  std::string finish(double) override {
    writer_.end_array();
    writer_.end_object();
    return std::move(pending_);
  }

 private:
  const bool pretty_;
  JsonWriter writer_;
};

}  // namespace

std::unique_ptr<HistoryReport> text_history(const HistoryHead& head) { return std::make_unique<TextHistory>(head); }

std::unique_ptr<HistoryReport> json_history(const HistoryHead& head) { return std::make_unique<JsonHistory>(head); }

// Writes members only: the caller must have an object open and may add more after them, as
// JsonHistory does with "commits". A null max_depth means no limit was set.
void write_history_head(JsonWriter& writer, const HistoryHead& head) {
  const ReportOptions& options = head.options;
  writer.key("root");
  writer.string(head.root_name);
  writer.key("path");
  writer.string(head.root_path);
  writer.key("count_mode");
  writer.string(options.count_mode == CountMode::Tree ? "tree" : "direct");
  writer.key("lang");
  writer.string(options.caption);
  writer.key("max_depth");
  if (options.max_depth) {
    writer.number(*options.max_depth);
  } else {
    writer.null();
  }
}

// Uses UTC, so the result does not depend on the machine's time zone: 0 gives
// "1970-01-01T00:00:00Z". TextHistory relies on the date being the first ten characters.
std::string utc_timestamp(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace dirtally
