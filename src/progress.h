#pragma once
// How far a walk has come, for the live progress line. The walk adds to the
// counters once per directory; whoever shows them reads them at leisure.
#include <atomic>
#include <cstdint>
#include <string>

namespace dirtally {

struct ScanProgress {
  std::atomic<std::uint64_t> directories{0};
  std::atomic<std::uint64_t> entries{0};
  std::atomic<std::uint64_t> files{0};
  // Files whose lines were counted; shown only when lines are counted.
  std::atomic<std::uint64_t> files_read{0};
  bool counts_lines = false;
  // With --history: commits counted, and how many there are.
  std::atomic<std::uint64_t> commits_done{0};
  std::atomic<std::uint64_t> commits_total{0};
};

// One line of text, without a line end: "12 directories, 3456 entries, 78 files".
std::string progress_text(const ScanProgress& progress);

}  // namespace dirtally
