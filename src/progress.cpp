/*
 * Turns the live scan counters into the progress line's text, in a commit or a walk form.
 */
#include "progress.h"

namespace dirtally {

std::string progress_text(const ScanProgress& progress) {
  // Relaxed loads: the numbers in one line may stem from slightly different moments.
  auto load = [](const std::atomic<std::uint64_t>& n) { return std::to_string(n.load(std::memory_order_relaxed)); };
  // A nonzero total picks the commit form.
  if (progress.commits_total.load(std::memory_order_relaxed) > 0)
    return load(progress.commits_done) + " of " + load(progress.commits_total) + " commits";
  std::string text = load(progress.directories) + " directories, " + load(progress.entries) + " entries, " +
                     load(progress.files) + " matching files";
  // Not atomic, so set it before the progress thread starts.
  if (progress.counts_lines) text += ", " + load(progress.files_read) + " read";
  return text;
}

}  // namespace dirtally
