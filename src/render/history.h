#pragma once
// --history: the reports of many commits, one after another. Each commit is
// added as soon as it is counted. The text and JSON reports hand out their
// text commit by commit, so they hold one commit's part at a time; the page
// keeps what its chart needs and is written whole at the end.
#include <cstdint>
#include <memory>
#include <string>

#include "render.h"
#include "render/json_writer.h"

namespace dirtally {

struct CommitInfo {
  // 40 hex digits.
  std::string id;
  // Committer time, seconds since the epoch.
  std::int64_t time = 0;
  // The commits of the chain it stands for with --step: itself and the
  // older ones up to the next commit counted.
  std::uint64_t stands_for = 1;
};

// What every history report starts with.
struct HistoryHead {
  const ReportOptions& options;
  // The root's name and full path, as the reports write them.
  std::string root_name;
  std::string root_path;
  // The commits counted.
  std::size_t commits = 0;
  // What --step kept, in words: "every commit", "one commit a month".
  std::string step{};
};

class HistoryReport {
 public:
  virtual ~HistoryReport() = default;
  // The next commit, oldest first.
  virtual void add(const ReportInput& input, const CommitInfo& commit) = 0;
  // The report's text made so far and not yet taken (the head, then each
  // commit's part); the caller writes it out and clears it after each commit
  // is added, so a run that fails before the first has written nothing.
  std::string& pending() { return pending_; }
  // What is left of the report after the last commit.
  virtual std::string finish(double elapsed_seconds) = 0;
  // Whether each directory's languages are needed.
  virtual bool needs_languages() const { return false; }
  // Whether the directories are needed at all, or the totals alone do.
  virtual bool needs_directories() const { return true; }

 protected:
  std::string pending_;
};

std::unique_ptr<HistoryReport> text_history(const HistoryHead& head);
std::unique_ptr<HistoryReport> json_history(const HistoryHead& head);
std::unique_ptr<HistoryReport> html_history(const HistoryHead& head);

// The members every history's JSON starts with: root, path, count_mode,
// lang and max_depth.
void write_history_head(JsonWriter& writer, const HistoryHead& head);

// "2024-03-01T12:34:56Z"
std::string utc_timestamp(std::int64_t seconds);

}  // namespace dirtally
