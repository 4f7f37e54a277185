#pragma once
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "cli.h"
#include "progress.h"

namespace dirtally {

// Where a report that is written as it is made goes, piece by piece, in
// order. False when a piece could not be written: the run then stops at
// once with OUTPUT_REFUSED, and the sink's owner knows why.
using ReportSink = std::function<bool(std::string_view)>;
inline constexpr std::string_view OUTPUT_REFUSED = "output refused";

// The whole pipeline for one command line: the report's text, or one
// message. The text and JSON histories go to the sink commit by commit, and
// the text returned is their end; every other report is returned whole. A
// message after the sink took a piece means the report it got is cut short.
// The walk keeps the progress counters up to date when they are given.
std::expected<std::string, std::string> run(Cli cli, const ReportSink& sink, ScanProgress* progress = nullptr);

}  // namespace dirtally
