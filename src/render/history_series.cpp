// The history page's data: per directory shown in any commit, one series
// per language and measure over the commits, each stored as runs of equal
// values, so a directory that never changes costs one run per series and
// the page holds the changes, not every commit's tree. Each directory's
// series are one string the page decodes only when the directory is picked.
//
// {"root", "path", "count_mode", "lang", "max_depth", "step", "colors",
//  "measures": ["files", "lines", ...] as the run counts them,
//  "languages": ["c", ..., null],
//  "commits": [[id, date, commits it stands for], ...] oldest first,
//  "dirs": [{"name", "path", "parent", "latest", "series"}, ...] in tree
//  order, the root first}
//
// A series string is entries joined by ';': "p:" and the runs of whether
// the directory is in the commit (1) or not (0), then per language and
// measure "language.measure:" and its runs, a language by its place in
// "languages". Runs are joined by ',': "v" once, "v*n" n times.
#include <algorithm>
#include <map>

#include "lang.h"
#include "render/history.h"
#include "render/history_page.h"
#include "render/map_members.h"
#include "render/map_page.h"

namespace dirtally {

namespace {

// The measures of the run, in the measure order, by their place in the
// page's "measures".
std::vector<Measure> run_measures(const ReportOptions& options) {
  std::vector<Measure> measures;
  for_each_measure(options.measures, [&](const MeasureRow& row) { measures.push_back(row.measure); });
  return measures;
}

// The measure the chart shows, as the map's areas: lines when counted.
std::size_t charted_measure(const std::vector<Measure>& measures) {
  for (std::size_t m = 0; m < measures.size(); ++m)
    if (measures[m] == Measure::Lines) return m;
  return 0;
}

// One value per commit, runs of equal values stored once. Commits skipped
// between two values are zeros.
class Runs {
 public:
  void set(std::uint64_t commit, std::uint64_t value) {
    if (commit > length_) push(0, commit - length_);
    push(value, 1);
  }
  void pad(std::uint64_t length) {
    if (length > length_) push(0, length - length_);
  }
  std::uint64_t length() const { return length_; }
  std::uint64_t last() const { return runs_.empty() ? 0 : runs_.back().first; }

  void append_to(std::string& out) const {
    bool first = true;
    for (const auto& [value, count] : runs_) {
      if (!first) out += ',';
      first = false;
      out += std::to_string(value);
      if (count > 1) {
        out += '*';
        out += std::to_string(count);
      }
    }
  }

 private:
  void push(std::uint64_t value, std::uint64_t count) {
    length_ += count;
    if (!runs_.empty() && runs_.back().first == value) {
      runs_.back().second += count;
    } else {
      runs_.emplace_back(value, count);
    }
  }

  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;
  std::uint64_t length_ = 0;
};

// A directory of any commit, found again by its name below its parent.
struct SeriesDir {
  std::string name;
  std::uint32_t parent = 0;
  std::map<std::string, std::uint32_t, std::less<>> children{};
  Runs present{};
  // Per language (NO_LANGUAGE for files without one) and measure.
  std::vector<std::pair<std::pair<LanguageId, std::size_t>, Runs>> series{};

  Runs& of(LanguageId language, std::size_t measure) {
    for (auto& [key, runs] : series)
      if (key.first == language && key.second == measure) return runs;
    return series.emplace_back(std::pair{language, measure}, Runs{}).second;
  }
};

class HtmlHistory final : public HistoryReport {
 public:
  explicit HtmlHistory(const HistoryHead& head)
      : head_(head), measures_(run_measures(head.options)), present_(language_count(), false) {
    dirs_.push_back(SeriesDir{.name = head.root_name});
  }

  bool needs_languages() const override { return true; }

  void add(const ReportInput& input, const CommitInfo& commit) override {
    const ScanResult& result = input.scan;
    const std::uint64_t at = commits_.size();
    commits_.push_back(commit);
    const auto languages = shown_languages(result, input.options.count_mode);
    const std::vector<bool> visible = report_visibility(input);
    // The series directory of each shown one; dirs come after their parents.
    // As in the JSON report, none is shown below the depth limit.
    const std::uint64_t max_depth = input.options.max_depth.value_or(UINT64_MAX);
    std::vector<std::uint32_t> place(result.dirs.size(), 0);
    std::vector<std::uint64_t> depth(result.dirs.size(), 0);
    for (DirIndex dir = 0; dir < result.dirs.size(); ++dir) {
      if (dir != ROOT_DIR) depth[dir] = depth[result.dirs[dir].parent] + 1;
      if (!visible[dir] || depth[dir] > max_depth) continue;
      if (dir != ROOT_DIR) place[dir] = child(place[result.dirs[dir].parent], result.dirs[dir].name);
      record(dirs_[place[dir]], at, languages[dir], shown_tally(dir, result, input.subtree, input.options.count_mode),
             measures_);
    }
  }

  std::string finish(double) override {
    std::string page(history_page_head());
    const std::size_t start = page.size();
    write_data(page);
    escape_for_script(page, start);
    page += history_page_tail();
    return page;
  }

 private:
  std::uint32_t child(std::uint32_t parent, std::string_view name) {
    auto& children = dirs_[parent].children;
    auto found = children.find(name);
    if (found != children.end()) return found->second;
    const auto index = static_cast<std::uint32_t>(dirs_.size());
    children.emplace(std::string(name), index);
    dirs_.push_back(SeriesDir{.name = std::string(name), .parent = parent});
    return index;
  }

  // One directory at commit `at`: its languages, and what no language holds.
  void record(SeriesDir& dir, std::uint64_t at, const std::vector<LanguageTally>& languages, const Tally& shown,
              const std::vector<Measure>& measures) {
    dir.present.set(at, 1);
    Tally named;
    for (const auto& counted : languages) {
      present_[counted.language] = true;
      for (std::size_t m = 0; m < measures.size(); ++m) dir.of(counted.language, m).set(at, counted.tally[measures[m]]);
      named += counted.tally;
    }
    for (std::size_t m = 0; m < measures.size(); ++m)
      if (shown[measures[m]] > named[measures[m]])
        dir.of(NO_LANGUAGE, m).set(at, shown[measures[m]] - named[measures[m]]);
  }

  void write_data(std::string& out) {
    JsonWriter writer(out);
    writer.begin_object(COMPACT);
    write_history_head(writer, head_);
    writer.key("step");
    writer.string(head_.step);
    write_language_colors(writer, present_);
    writer.key("measures");
    writer.begin_array(COMPACT);
    for (const Measure measure : measures_) writer.string(measure_row(measure).key);
    writer.end_array();
    // The languages by their place in "languages", in name order, none last.
    std::vector<std::size_t> places(present_.size() + 1, 0);
    writer.key("languages");
    writer.begin_array(COMPACT);
    std::size_t count = 0;
    for (LanguageId language = 0; language < present_.size(); ++language) {
      if (!present_[language]) continue;
      places[language] = count++;
      writer.string(language_name(language));
    }
    places.back() = count;
    writer.null();
    writer.end_array();
    writer.key("commits");
    writer.begin_array(COMPACT);
    for (const auto& commit : commits_) {
      writer.begin_array(COMPACT);
      writer.string(commit.id);
      writer.string(utc_timestamp(commit.time));
      writer.number(commit.stands_for);
      writer.end_array();
    }
    writer.end_array();
    writer.key("dirs");
    writer.begin_array(COMPACT);
    std::uint64_t written = 0;
    write_dir(writer, 0, head_.root_path, 0, written, places, charted_measure(measures_));
    writer.end_array();
    writer.end_object();
  }

  // The directory and, below it, its children in name order.
  // A directory's parent is given by its place in "dirs".
  void write_dir(JsonWriter& writer, std::uint32_t index, const std::string& path, std::uint64_t parent,
                 std::uint64_t& written, const std::vector<std::size_t>& places, std::size_t charted) {
    const std::uint64_t place = written++;
    SeriesDir& dir = dirs_[index];
    const std::uint64_t total = commits_.size();
    const bool at_last = dir.present.length() == total;
    writer.begin_object(COMPACT);
    writer.key("name");
    writer.string(dir.name);
    writer.key("path");
    writer.string(path);
    writer.key("parent");
    if (index == 0) {
      writer.null();
    } else {
      writer.number(parent);
    }
    // What the picker shows: the charted measure at the last commit.
    writer.key("latest");
    if (at_last) {
      std::uint64_t latest = 0;
      for (const auto& [key, runs] : dir.series)
        if (key.second == charted && runs.length() == total) latest += runs.last();
      writer.number(latest);
    } else {
      writer.null();
    }
    std::string series = "p:";
    dir.present.pad(total);
    dir.present.append_to(series);
    std::ranges::sort(dir.series, {}, [](const auto& entry) { return entry.first; });
    for (auto& [key, runs] : dir.series) {
      runs.pad(total);
      series += ';';
      series += std::to_string(places[std::min<std::size_t>(key.first, places.size() - 1)]);
      series += '.';
      series += std::to_string(key.second);
      series += ':';
      runs.append_to(series);
    }
    writer.key("series");
    writer.string(series);
    writer.end_object();
    std::string below;
    for (const auto& [name, child_index] : dir.children) {
      below = path;
      append_path_component(below, name);
      write_dir(writer, child_index, below, place, written, places, charted);
    }
  }

  const HistoryHead head_;
  // The run's measures, by their place in the data.
  const std::vector<Measure> measures_;
  std::vector<CommitInfo> commits_;
  std::vector<SeriesDir> dirs_;
  // Indexed by LanguageId: present in some commit.
  std::vector<bool> present_;
};

}  // namespace

std::unique_ptr<HistoryReport> html_history(const HistoryHead& head) { return std::make_unique<HtmlHistory>(head); }

}  // namespace dirtally
