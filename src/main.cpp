// dirtally: in which directories do the files of chosen languages live, and
// how many are there (and, if asked, how many lines, code lines or bytes)?
//
// The pipeline, in order:
//   cli       the option table and the command line into the options record
//             (src/cli.*); help, manual page and completions come from the
//             same table (tools/gen_cli_docs.cpp)
//   plan      the command line resolved once into the run plan: the sources,
//             the rules, the classifier, the measures and the report; each
//             stage reads its part (src/plan.*)
//   run       the driver: the plan's sources counted, then the report
//             (src/run.*)
//   scan      the disk: the walk, the path rules and the per-file stage put
//             together (src/scan.*), over:
//     walk      the parallel disk walk behind a visitor (src/walk/*)
//     filter    the path rules, each answering with a reason: hidden and
//               skipped names, patterns, and git's file set (src/filter/*,
//               with src/ignore/* for git's ignore rules, src/git/* for the
//               index)
//     count     the per-file stage that every source shares (classification,
//               then the measures of count/measure.h), and the tallies
//               (src/count/*)
//     detect    a file's language: by extension, by Linguist's strategies and
//               classifier, or with Linguist's statistics rules (src/detect/*,
//               with src/linguist_stats/* for vendored, documentation and
//               generated files and the .gitattributes overrides)
//   revision  commits counted from git's trees and blobs through the same
//             stage, memoised by object id, blobs read on every core:
//             --rev, --compare, --history (src/revision/*, src/git/*)
//   lang      names, aliases, extensions and colours, looked up in constant
//             tables that the build writes from the Linguist table (src/lang/*;
//             the reader and generator side lives in tools/linguist/* and tools/)
//   read      reading files: first bytes, line counts, chunks (src/read/*)
//   sloc      code, comment and blank lines by tokei's syntax table (src/sloc/*)
//   render    visibility rules and the reports, one row each in
//             render/formats.h: text, JSON, the map page, the file list, the
//             excluded list, and the history reports (src/render/*)
//   model     what a scan produces (src/model.h); util: text, UTF-8, errors
// Only this file writes to the standard streams (the report, messages and the
// progress line on a terminal) and picks the exit status.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "cli.h"
#include "run.h"
#include "util/fatal.h"
#include "util/huge_heap.h"
#include "util/os_error.h"

namespace {

// Writes all of text; false with errno set when the stream refuses it.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The status after a failed write to standard output, its message written.
int output_failed() {
  // A reader that went away wanted no more: end quietly, with the status a
  // pipe's writer conventionally gets (128 + SIGPIPE).
  if (errno == EPIPE) return 128 + SIGPIPE;
  write_all(STDERR_FILENO, "error: failed to write output: " + dirtally::os_error_text(errno) + "\n");
  return 1;
}

int print_output(std::string_view text) { return write_all(STDOUT_FILENO, text) ? 0 : output_failed(); }

int fail(const std::string& message, bool usage) {
  std::string text = "error: " + message + "\n";
  if (usage) text += "use --help for usage.\n";
  write_all(STDERR_FILENO, text);
  return usage ? 2 : 1;
}

int print_help() { return print_output(dirtally::help_text()); }

// The live progress line on a terminal: from half a second into the run, at
// most ten times a second, and erased before anything else is written.
struct ProgressLine {
  dirtally::ScanProgress counters;
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  bool shown = false;
  std::thread thread;
};

void show_progress(ProgressLine& line) {
  using namespace std::chrono_literals;
  std::unique_lock lock(line.mutex);
  auto next = std::chrono::steady_clock::now() + 500ms;
  while (!line.wake.wait_until(lock, next, [&] { return line.done; })) {
    write_all(STDERR_FILENO, "\r" + dirtally::progress_text(line.counters) + "\x1b[K");
    line.shown = true;
    next = std::chrono::steady_clock::now() + 100ms;
  }
  if (line.shown) write_all(STDERR_FILENO, "\r\x1b[K");
}

// Only a terminal gets the line; scripts see the same bytes as ever.
std::unique_ptr<ProgressLine> start_progress(const dirtally::Cli& cli) {
  if (!::isatty(STDERR_FILENO)) return nullptr;
  auto line = std::make_unique<ProgressLine>();
  line->counters.counts_lines = cli.lines || cli.detect == dirtally::DetectMode::Linguist;
  line->thread = std::thread(show_progress, std::ref(*line));
  return line;
}

// Before a report's piece goes to a terminal that may be the progress line's:
// the line goes, and comes back at its next turn.
void erase_progress(ProgressLine* line) {
  if (!line) return;
  std::lock_guard lock(line->mutex);
  if (line->shown) write_all(STDERR_FILENO, "\r\x1b[K");
  line->shown = false;
}

// The run's sink: standard output, piece by piece. The first failed write
// keeps its status and stops the run.
struct StreamedOutput {
  ProgressLine* progress = nullptr;
  bool to_terminal = false;
  int status = 0;

  bool write(std::string_view text) {
    if (text.empty()) return true;
    if (to_terminal) erase_progress(progress);
    if (write_all(STDOUT_FILENO, text)) return true;
    status = output_failed();
    return false;
  }
};

void stop_progress(std::unique_ptr<ProgressLine>& line) {
  if (!line) return;
  {
    std::lock_guard lock(line->mutex);
    line->done = true;
  }
  line->wake.notify_one();
  line->thread.join();
  line.reset();
}

int dirtally_main(int argc, char** argv) {
  auto cli = dirtally::Cli::parse_argv(argc, argv);
  if (!cli) {
    if (cli.error() == dirtally::HELP_REQUEST) return print_help();
    if (cli.error() == dirtally::VERSION_REQUEST) return print_output(dirtally::VERSION_LINE);
    return fail(cli.error(), true);
  }
  auto progress = start_progress(*cli);
  StreamedOutput output{progress.get(), ::isatty(STDOUT_FILENO) == 1};
  auto report = dirtally::run(
      std::move(*cli), [&](std::string_view text) { return output.write(text); },
      progress ? &progress->counters : nullptr);
  stop_progress(progress);
  if (output.status != 0) return output.status;
  if (!report) return fail(report.error(), false);
  return print_output(*report);
}

}  // namespace

int main(int argc, char** argv) {
  dirtally::prefer_huge_heap_pages();
  // A closed pipe shows up as EPIPE from write rather than killing the process.
  ::signal(SIGPIPE, SIG_IGN);
  try {
    return dirtally_main(argc, argv);
  } catch (const std::exception& e) {
    dirtally::fatal_stop(e.what());
  }
}
