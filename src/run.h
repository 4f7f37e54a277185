#pragma once
#include <expected>
#include <string>

#include "cli.h"
#include "progress.h"

namespace dirtally {

// The whole pipeline for one command line: the report text, or one message.
// The walk keeps the progress counters up to date when they are given.
std::expected<std::string, std::string> run(Cli cli, ScanProgress* progress = nullptr);

}  // namespace dirtally
