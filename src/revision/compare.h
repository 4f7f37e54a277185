#pragma once
// --compare: two scans put side by side on the union of their directories.
#include <string>

#include "model.h"
#include "render.h"

namespace dirtally {

struct ComparedScan {
  // The union of both sides' directories, with now's counts (0 for a
  // directory only the base has).
  ScanResult now;
  SubtreeTallies now_subtree;
  BaseCounts base;
};

// Children of both sides are matched by name; a directory is shown when it
// would be shown in either side's report. Where the base has no directory
// now lacks, now's result is the union, in its own order.
ComparedScan compare_scans(ScanResult now, const ScanResult& base, std::string base_rev, const ReportOptions& options);

}  // namespace dirtally
