#pragma once
#include <expected>
#include <string>

#include "cli.h"

namespace dirtally {

// The whole pipeline for one command line: the report text, or one message.
std::expected<std::string, std::string> run(Cli cli);

}  // namespace dirtally
