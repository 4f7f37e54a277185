#include <algorithm>
#include <charconv>

#include "lang.h"
#include "render.h"
#include "render/html_page.h"
#include "render/json_writer.h"
#include "scanner.h"
#include "util/utf8.h"

namespace dirtally {

// Backslash, double quote and control characters are escaped, everything else
// stays as is.
void append_json_escaped(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  auto needs_escape = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\'; };
  for (size_t i = 0; i < text.size();) {
    // Copy the run of bytes that stand as they are in one go.
    size_t run = i;
    while (run < text.size() && !needs_escape(text[run])) ++run;
    out.append(text.substr(i, run - i));
    if (run == text.size()) break;
    const char c = text[run];
    i = run + 1;
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += HEX[byte >> 4];
          out += HEX[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
}

namespace {

void append_json_string(std::string& out, std::string_view raw_bytes) {
  if (is_valid_utf8(raw_bytes)) {
    append_json_escaped(out, raw_bytes);
  } else {
    append_json_escaped(out, lossy_utf8(raw_bytes));
  }
}

void append_number(std::string& out, std::uint64_t value) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Nodes are written straight into one buffer, so no text is copied once per
// level of nesting.
struct JsonRender {
  const ScanResult& result;
  const TreeCounts& tree_counts;
  const TreeCounts& tree_lines;
  const ReportOptions& options;
  const MapData* map;
  const std::vector<bool>& visible;
  const bool pretty;
  std::string& out;
  std::string path;
  // "name": per language id, made at first use: the map writes a language's
  // key once per directory that has it.
  std::vector<std::string> language_keys{};

  void spaces(size_t n) {
    if (pretty) out.append(n, ' ');
  }
  void newline() {
    if (pretty) out += '\n';
  }

  void node(DirIndex dir, size_t indent, std::uint64_t depth) {
    const size_t inner = indent + 2;
    spaces(indent);
    out += '{';
    newline();
    spaces(inner);
    out += "\"name\":\"";
    append_json_string(out, result.dirs[dir].name);
    out += "\",";
    newline();
    spaces(inner);
    out += "\"path\":\"";
    append_json_string(out, path);
    out += "\",";
    newline();
    spaces(inner);
    out += "\"files\":" + std::to_string(display_count(dir, result, tree_counts, options.count_mode)) + ",";
    newline();
    if (options.lines) {
      spaces(inner);
      out += "\"lines\":" + std::to_string(display_lines(dir, result, tree_lines, options.count_mode)) + ",";
      newline();
    }
    if (map) map_members(dir);
    spaces(inner);
    out += "\"children\":[";
    bool any = false;
    if (!options.max_depth || depth < *options.max_depth) {
      for (DirIndex child : result.dirs[dir].children) {
        if (!visible[child]) continue;
        out += any ? (pretty ? ",\n" : ",") : (pretty ? "\n" : "");
        any = true;
        const size_t length = path.size();
        append_path_component(path, result.dirs[child].name);
        node(child, inner, depth + 1);
        path.resize(length);
      }
    }
    if (any && pretty) {
      out += '\n';
      spaces(inner);
    }
    out += ']';
    newline();
    spaces(indent);
    out += '}';
  }

  // The map's members of a node; the map's data is always compact. In tree
  // mode the area is the node's own count, so it is not written twice.
  void map_members(DirIndex dir) {
    if (options.count_mode == CountMode::Direct) {
      out += "\"subtree\":";
      append_number(out, map->area[dir]);
      out += ',';
    }
    out += "\"languages\":{";
    bool first = true;
    for (const auto& count : map->languages[dir]) {
      if (!first) out += ',';
      first = false;
      out += language_key(count.language);
      append_number(out, options.lines ? count.lines : count.files);
    }
    out += "},";
  }

  const std::string& language_key(LanguageId language) {
    if (language >= language_keys.size()) language_keys.resize(language_count());
    std::string& key = language_keys[language];
    if (key.empty()) {
      key = '"';
      append_json_escaped(key, language_name(language));
      key += "\":";
    }
    return key;
  }
};

std::string color_members(const MapData& map) {
  std::string out;
  for (const auto& [name, color] : map.colors) {
    if (!out.empty()) out += ',';
    out += '"';
    append_json_escaped(out, name);
    out += "\":\"";
    append_json_escaped(out, color);
    out += '"';
  }
  return out;
}

std::string language_members(const std::unordered_map<std::string, std::uint64_t>& counts, bool pretty) {
  std::vector<std::pair<std::string, std::uint64_t>> langs(counts.begin(), counts.end());
  std::ranges::sort(langs);
  std::string out;
  for (const auto& [name, count] : langs) {
    if (!out.empty()) out += pretty ? ", " : ",";
    out += '"';
    append_json_escaped(out, name);
    out += "\": " + std::to_string(count);
  }
  return out;
}

// The bytes the shown directories' languages take in the map's data, so
// that a page of millions of entries is written without regrowing.
std::size_t languages_size_hint(const MapData& map, const std::vector<bool>& visible) {
  std::size_t total = 0;
  for (size_t dir = 0; dir < map.languages.size(); ++dir) {
    if (!visible[dir]) continue;
    for (const auto& count : map.languages[dir]) total += language_name(count.language).size() + 10;
  }
  return total;
}

}  // namespace

std::string render_json(const ScanResult& result, const TreeCounts& tree_counts, const ReportOptions& options) {
  std::string out;
  append_report_json(out, result, tree_counts, options, nullptr);
  return out;
}

void append_report_json(std::string& out, const ScanResult& result, const TreeCounts& tree_counts,
                        const ReportOptions& options, const MapData* map) {
  const bool pretty = options.json_pretty && !map;
  const auto visible = compute_visibility(result, tree_counts, options);
  const std::string_view sep = pretty ? ",\n  " : ",";
  const std::string_view colon = pretty ? ": " : ":";
  const std::size_t start = out.size();
  // Pretty nodes take seven lines, each indented by two spaces per level;
  // the map's nodes carry their languages as well.
  const std::size_t per_node = pretty ? 96 : (map ? 80 : 48);
  const std::size_t hint = tree_size_hint(result, visible, pretty ? 7 * 2 : 0, per_node, true) +
                           (map ? languages_size_hint(*map, visible) : 0);
  out.reserve(out.size() + 1024 + hint + hint / 8);
  out += pretty ? "{\n  " : "{";
  auto key = [&](std::string_view name) {
    out += '"';
    out += name;
    out += '"';
    out += colon;
  };
  key("root");
  out += '"';
  append_json_string(out, result.dirs[ROOT_DIR].name);
  out += '"';
  out += sep;
  key("path");
  out += '"';
  append_json_string(out, result.root);
  out += '"';
  out += sep;
  key("count_mode");
  out += options.count_mode == CountMode::Tree ? "\"tree\"" : "\"direct\"";
  out += sep;
  key("lang");
  out += '"';
  append_json_escaped(out, options.caption);
  out += '"';
  out += sep;
  key("language_counts");
  out += '{' + language_members(result.language_counts, pretty) + '}';
  out += sep;
  if (options.lines) {
    key("language_lines");
    out += '{' + language_members(result.language_lines, pretty) + '}';
    out += sep;
  }
  key("max_depth");
  out += options.max_depth ? std::to_string(*options.max_depth) : "null";
  out += sep;
  key("total_files");
  out += std::to_string(result.total_files);
  out += sep;
  if (options.lines) {
    key("total_lines");
    out += std::to_string(result.total_lines);
    out += sep;
  }
  key("dirs_with_files");
  out += std::to_string(result.dirs_with_files);
  out += sep;
  if (map) {
    key("colors");
    out += '{' + color_members(*map) + '}';
    out += sep;
  }
  key("tree");
  // The map's areas are the subtree lines already when lines are counted.
  const TreeCounts own_lines = options.lines && !map ? compute_tree_lines(result) : TreeCounts{};
  const TreeCounts& tree_lines = options.lines && map ? map->area : own_lines;
  JsonRender{result, tree_counts, tree_lines, options, map, visible, pretty, out, result.root}.node(ROOT_DIR,
                                                                                                    pretty ? 2 : 0, 0);
  out += pretty ? "\n}" : "}";
  if (map) escape_for_script(out, start);
}

}  // namespace dirtally
