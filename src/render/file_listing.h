#pragma once
// The reports that list files one per line, in path order: the path escaped
// so that it never breaks a line or a field, and the walk that merges each
// directory's entries and subdirectories by name, however deep the tree.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"

namespace dirtally {

// \\, \t, \n, \r, and \xHH for the other controls.
void append_escaped_path(std::string& out, std::string_view raw);

// Calls line(record, dir_path) for each record of per_dir (indexed like the
// scan's directories, each record with a `name`) in path order, component
// by component; dir_path is "" at the root.
template <class Record, class Line>
void for_each_listed(const ScanResult& result, const std::vector<std::vector<Record>>& per_dir, Line&& line) {
  struct Frame {
    DirIndex dir;
    std::string path;
    std::vector<const Record*> records{};
    std::size_t next_record = 0;
    std::size_t next_child = 0;
  };
  const auto frame = [&](DirIndex dir, std::string path) {
    Frame made{dir, std::move(path)};
    if (dir < per_dir.size())
      for (const auto& record : per_dir[dir]) made.records.push_back(&record);
    std::ranges::sort(made.records, {}, &Record::name);
    return made;
  };
  std::vector<Frame> stack;
  stack.push_back(frame(ROOT_DIR, ""));
  while (!stack.empty()) {
    Frame& top = stack.back();
    const auto& children = result.dirs[top.dir].children;
    const bool records_left = top.next_record < top.records.size();
    const bool dirs_left = top.next_child < children.size();
    if (!records_left && !dirs_left) {
      stack.pop_back();
    } else if (records_left &&
               (!dirs_left || top.records[top.next_record]->name < result.dirs[children[top.next_child]].name)) {
      line(*top.records[top.next_record++], std::string_view(top.path));
    } else {
      const DirIndex child = children[top.next_child++];
      std::string path = top.path;
      if (!path.empty()) path += '/';
      path += result.dirs[child].name;
      stack.push_back(frame(child, std::move(path)));
    }
  }
}

}  // namespace dirtally
