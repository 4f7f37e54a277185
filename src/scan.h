#pragma once
// A scan of the disk: the walk, the path rules, the classifier and the
// tally stage put together for one run.
#include <expected>
#include <string>

#include "model.h"
#include "plan.h"

namespace dirtally {

// Walks the tree below root, an absolute path without symbolic links.
std::expected<ScanResult, std::string> scan_tree(const std::string& root, const DiskPlan& disk, const CountPlan& count);

}  // namespace dirtally
