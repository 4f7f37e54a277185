// The file list: one line per counted file, in path order, for other
// programs to cut and count.
#include <algorithm>
#include <utility>

#include "lang.h"
#include "render.h"
#include "util/utf8.h"

namespace dirtally {

namespace {

// The path as the reports spell it, with the bytes that would break a line
// or a field escaped: \\, \t, \n, \r, and \xHH for the other controls.
void append_escaped_path(std::string& out, std::string_view raw) {
  static constexpr char HEX[] = "0123456789abcdef";
  const std::string text = lossy_utf8(raw);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          out += HEX[byte >> 4];
          out += HEX[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
}

std::string_view strategy_word(Strategy strategy) {
  switch (strategy) {
    case Strategy::None:
      return "";
    case Strategy::Modeline:
      return "modeline";
    case Strategy::Filename:
      return "filename";
    case Strategy::Shebang:
      return "shebang";
    case Strategy::Extension:
      return "extension";
    case Strategy::Xml:
      return "xml";
    case Strategy::Manpage:
      return "manpage";
    case Strategy::Heuristics:
      return "heuristics";
    case Strategy::Classifier:
      return "classifier";
    case Strategy::Fallback:
      return "fallback";
  }
  return "";
}

// A directory being listed: its files in name order, and how far the merge
// of its files and subdirectories has come.
struct Frame {
  DirIndex dir;
  std::string path;
  std::vector<const FileRecord*> files;
  std::size_t next_file = 0;
  std::size_t next_child = 0;
};

struct FileLines {
  const ScanResult& result;
  const ReportOptions& options;
  std::string& out;

  void line(const FileRecord& file, std::string_view dir_path) {
    if (file.language != NO_LANGUAGE) out += language_name(file.language);
    out += '\t';
    if (options.strategies) {
      if (file.language != NO_LANGUAGE) out += strategy_word(file.strategy);
      out += '\t';
    }
    if (options.lines) {
      out += std::to_string(file.lines);
      out += '\t';
    }
    std::string path(dir_path);
    if (!path.empty()) path += '/';
    path += file.name;
    append_escaped_path(out, path);
    out += '\n';
  }

  Frame frame(DirIndex dir, std::string path) const {
    Frame made{dir, std::move(path), {}};
    if (dir < result.dir_files.size())
      for (const auto& file : result.dir_files[dir]) made.files.push_back(&file);
    std::ranges::sort(made.files, {}, &FileRecord::name);
    return made;
  }

  // Files and subdirectories merged in name order; the subdirectories are
  // entered with an explicit stack, however deep the tree.
  void walk() {
    std::vector<Frame> stack;
    stack.push_back(frame(ROOT_DIR, ""));
    while (!stack.empty()) {
      Frame& top = stack.back();
      const auto& children = result.dirs[top.dir].children;
      const bool files_left = top.next_file < top.files.size();
      const bool dirs_left = top.next_child < children.size();
      if (!files_left && !dirs_left) {
        stack.pop_back();
      } else if (files_left &&
                 (!dirs_left || top.files[top.next_file]->name < result.dirs[children[top.next_child]].name)) {
        line(*top.files[top.next_file++], top.path);
      } else {
        const DirIndex child = children[top.next_child++];
        std::string path = top.path;
        if (!path.empty()) path += '/';
        path += result.dirs[child].name;
        stack.push_back(frame(child, std::move(path)));
      }
    }
  }
};

}  // namespace

std::string render_files(const ReportInput& input) {
  std::string out;
  out.reserve(static_cast<std::size_t>(input.scan.total.files) * 48);
  FileLines{input.scan, input.options, out}.walk();
  return out;
}

}  // namespace dirtally
