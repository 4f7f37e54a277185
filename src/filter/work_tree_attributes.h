#pragma once
// The attribute files of a work tree, for Linguist's statistics rules on
// disk: each tracked .gitattributes (and the top one, tracked or not), and
// the repository's info/attributes. Linguist reads neither the global nor
// the system attributes file, and neither does this.
#include <expected>
#include <string>

#include "linguist_stats/attributes.h"

namespace dirtally {

struct WorkTreeRules {
  linguist_stats::AttributeRules attributes;
  // The root's path below the top of the work tree ("" at the top, and
  // outside a repository): rule paths start from the top.
  std::string root_below_top;
};

// root: absolute, without symbolic links. Outside a repository the root is
// the top and only its own .gitattributes is read.
std::expected<WorkTreeRules, std::string> load_work_tree_rules(const std::string& root);

}  // namespace dirtally
