// The file list: one line per counted file, in path order, for other
// programs to cut and count.
#include <algorithm>
#include <utility>

#include "lang.h"
#include "render.h"
#include "render/file_listing.h"
#include "util/utf8.h"

namespace dirtally {

// The path as the reports spell it, with the bytes that would break a line
// or a field escaped.
void append_escaped_path(std::string& out, std::string_view raw) {
  static constexpr char HEX[] = "0123456789abcdef";
  const std::string text = lossy_utf8(raw);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      // Backslash is doubled so that an escape can be told from a literal: a tab comes out as \t,
      // while a name holding a backslash and a t comes out as \\t.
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
        // The test needs the unsigned byte: where char is signed, bytes from 0x80 up would be
        // negative, pass as below 0x20 and split UTF-8 characters into escapes. An escape byte
        // 0x1b gives "1" from its high half and "b" from its low half, so \x1b.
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

namespace {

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
    case Strategy::Attribute:
      return "attribute";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "";
}

// A tab follows each field even when the field is empty, so all lines of one run have the same
// number of columns. The path comes last, and its own tabs and line feeds are escaped.
void file_line(std::string& out, const ReportOptions& options, const FileRecord& file, std::string_view dir_path) {
  if (file.language != NO_LANGUAGE) out += language_name(file.language);
  out += '\t';
  if (options.strategies) {
    if (file.language != NO_LANGUAGE) out += strategy_word(file.strategy);
    out += '\t';
  }
  for_each_extra_measure(options.measures, [&](const MeasureRow& row) {
    out += std::to_string(file.tally[row.measure]);
    out += '\t';
  });
  std::string path(dir_path);
  if (!path.empty()) path += '/';
  path += file.name;
  append_escaped_path(out, path);
  out += '\n';
}

}  // namespace

std::string render_files(const ReportInput& input) {
  std::string out;
  // A guess of 48 bytes per line to avoid repeated growth; longer lines still fit, as the string
  // grows when needed.
  out.reserve(static_cast<std::size_t>(input.scan.total.files()) * 48);
  for_each_listed(input.scan, input.scan.dir_files, [&](const FileRecord& file, std::string_view dir_path) {
    file_line(out, input.options, file, dir_path);
  });
  return out;
}

}  // namespace dirtally
