// The excluded list: one line per entry a run left out, "reason<TAB>
// language<TAB>path", in path order; a directory left out whole ends in '/'.
#include "lang.h"
#include "render.h"
#include "render/file_listing.h"

namespace dirtally {

std::string render_excluded(const ReportInput& input) {
  std::string out;
  for_each_listed(input.scan, input.scan.dir_left_out, [&](const LeftOut& entry, std::string_view dir_path) {
    out += reason_word(entry.reason);
    out += '\t';
    if (entry.language != NO_LANGUAGE) out += language_name(entry.language);
    out += '\t';
    std::string path(dir_path);
    if (!path.empty()) path += '/';
    path += entry.name;
    append_escaped_path(out, path);
    if (entry.is_dir) out += '/';
    out += '\n';
  });
  return out;
}

}  // namespace dirtally
