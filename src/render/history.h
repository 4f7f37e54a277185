#pragma once
// --history: the reports of many commits, one after another. Each commit is
// added as soon as it is counted, so a report holds what it shows, not every
// commit's whole tree.
#include <cstdint>
#include <memory>
#include <string>

#include "render.h"

namespace dirtally {

struct CommitInfo {
  // 40 hex digits.
  std::string id;
  // Committer time, seconds since the epoch.
  std::int64_t time = 0;
};

// What every history report starts with.
struct HistoryHead {
  const ReportOptions& options;
  // The root's name and full path, as the reports write them.
  std::string root_name;
  std::string root_path;
  std::size_t commits = 0;
};

class HistoryReport {
 public:
  virtual ~HistoryReport() = default;
  // The next commit, oldest first.
  virtual void add(const ReportInput& input, const CommitInfo& commit) = 0;
  virtual std::string finish(double elapsed_seconds) = 0;
  // Whether each directory's languages are needed.
  virtual bool needs_languages() const { return false; }
  // Whether the directories are needed at all, or the totals alone do.
  virtual bool needs_directories() const { return true; }
};

std::unique_ptr<HistoryReport> text_history(const HistoryHead& head);
std::unique_ptr<HistoryReport> json_history(const HistoryHead& head);
std::unique_ptr<HistoryReport> html_history(const HistoryHead& head);

// "2024-03-01T12:34:56Z"
std::string utc_timestamp(std::int64_t seconds);

}  // namespace dirtally
