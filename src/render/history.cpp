#include "render/history.h"

#include <ctime>

#include "lang.h"
#include "render/history_page.h"
#include "render/json_report.h"
#include "render/map_members.h"
#include "render/map_page.h"

namespace dirtally {

namespace {

// One line per commit: "2024-03-01 0123456789ab 120 c=100,go=20".
class TextHistory final : public HistoryReport {
 public:
  explicit TextHistory(const HistoryHead& head) : options_(head.options) {
    out_ = options_.caption + " file statistics, history of " + std::to_string(head.commits) + " commits:\n";
    out_ += TEXT_SEPARATOR;
  }

  void add(const ReportInput& input, const CommitInfo& commit) override {
    const ScanResult& result = input.scan;
    out_ += utc_timestamp(commit.time).substr(0, 10);
    out_ += ' ';
    out_ += commit.id.substr(0, 12);
    out_ += ' ';
    for_each_measure(options_.measures, [&](const MeasureRow& row) {
      out_ += std::to_string(result.total[row.measure]);
      out_ += ' ';
    });
    out_ += top_languages(present_languages(result), Measure::Files);
    out_ += '\n';
    files_ += result.total.files();
  }

  bool needs_directories() const override { return false; }

  std::string finish(double elapsed_seconds) override {
    out_ += TEXT_SEPARATOR;
    out_ += scan_time_line(elapsed_seconds, files_);
    return std::move(out_);
  }

 private:
  const ReportOptions& options_;
  std::string out_;
  std::uint64_t files_ = 0;
};

constexpr JsonStyle PRETTY_TOP{"\n  ", ",\n  ", ": ", "\n"};
constexpr JsonStyle PRETTY_COMMITS{"\n    ", ",\n    ", "", "\n  "};
constexpr JsonStyle PRETTY_COMMIT{"\n      ", ",\n      ", ": ", "\n    "};
// The nodes of a commit's tree stand two levels deeper than a report's.
constexpr std::size_t COMMIT_TREE_LEVELS = 2;

// The head members, then "commits": each commit's totals and tree. The
// page's data adds each directory's languages and, at the top, the colours.
class JsonHistory : public HistoryReport {
 public:
  JsonHistory(const HistoryHead& head, bool pretty, bool page)
      : head_(head), pretty_(pretty), page_(page), commits_writer_(commits_), present_(language_count(), false) {
    commits_writer_.begin_array(pretty_ ? PRETTY_COMMITS : COMPACT);
  }

  bool needs_languages() const override { return page_; }

  void add(const ReportInput& input, const CommitInfo& commit) override {
    const ScanResult& result = input.scan;
    JsonWriter& writer = commits_writer_;
    writer.begin_object(pretty_ ? PRETTY_COMMIT : COMPACT);
    writer.key("commit");
    writer.string(commit.id);
    writer.key("date");
    writer.string(utc_timestamp(commit.time));
    const auto present = present_languages(result);
    for (const auto& language : present) present_[language.language] = true;
    for_each_measure(head_.options.measures, [&](const MeasureRow& row) {
      writer.key(row.json_languages);
      language_members(writer, present, row.measure, pretty_);
    });
    for_each_measure(head_.options.measures, [&](const MeasureRow& row) {
      writer.key(row.json_total);
      writer.number(result.total[row.measure]);
    });
    writer.key("dirs_with_files");
    writer.number(result.dirs_with_files);
    writer.key("tree");
    const auto extras = page_ ? make_map_members(input) : nullptr;
    write_json_tree(writer, input, report_visibility(input), pretty_, COMMIT_TREE_LEVELS, extras.get());
    writer.end_object();
    files_ += result.total.files();
  }

  std::string finish(double) override {
    commits_writer_.end_array();
    std::string out;
    JsonWriter writer(out);
    writer.begin_object(pretty_ ? PRETTY_TOP : COMPACT);
    head_members(writer);
    if (page_) write_language_colors(writer, present_);
    writer.key("commits");
    writer.raw(commits_);
    writer.end_object();
    return out;
  }

 private:
  void head_members(JsonWriter& writer) const {
    const ReportOptions& options = head_.options;
    writer.key("root");
    writer.string(head_.root_name);
    writer.key("path");
    writer.string(head_.root_path);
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

  const HistoryHead head_;
  const bool pretty_;
  const bool page_;
  std::string commits_;
  JsonWriter commits_writer_;
  // Indexed by LanguageId: present in some commit.
  std::vector<bool> present_;
  std::uint64_t files_ = 0;
};

// The page: the history's data embedded in the chart.
class HtmlHistory final : public JsonHistory {
 public:
  explicit HtmlHistory(const HistoryHead& head) : JsonHistory(head, false, true) {}

  std::string finish(double elapsed_seconds) override {
    std::string page(history_page_head());
    const std::size_t start = page.size();
    page += JsonHistory::finish(elapsed_seconds);
    escape_for_script(page, start);
    page += history_page_tail();
    return page;
  }
};

}  // namespace

std::unique_ptr<HistoryReport> text_history(const HistoryHead& head) { return std::make_unique<TextHistory>(head); }

std::unique_ptr<HistoryReport> json_history(const HistoryHead& head) {
  return std::make_unique<JsonHistory>(head, head.options.json_pretty, false);
}

std::unique_ptr<HistoryReport> html_history(const HistoryHead& head) { return std::make_unique<HtmlHistory>(head); }

std::string utc_timestamp(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace dirtally
