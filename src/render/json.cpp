// The JSON report. Nodes are written straight into one buffer, so no text is
// copied once per level of nesting.
#include <memory>

#include "lang.h"
#include "render.h"
#include "render/json_report.h"

namespace dirtally {

namespace {

constexpr JsonStyle PRETTY_TOP{"\n  ", ",\n  ", ": ", "\n"};
// Language maps keep a space after each colon in both forms.
constexpr JsonStyle COMPACT_MAP{"", ",", ": ", ""};
// Differs from COMPACT_MAP in the space after the comma: {"c": 3, "go": 1} against {"c": 3,"go":
// 1}.
constexpr JsonStyle PRETTY_MAP{"", ", ", ": ", ""};

// The layouts of a directory's node and its children at one depth.
struct NodeStyles {
  // These strings own the text that node and children view, so a filled NodeStyles must stay where
  // it is: moving or copying it could leave the views pointing into the old object.
  std::string open, separator, close;
  JsonStyle node, children;
};

struct JsonRender {
  const ReportInput& input;
  const std::vector<bool>& visible;
  JsonReportExtras* extras;
  const bool pretty;
  // Levels of nesting above the root's node.
  const std::size_t outer;
  JsonWriter& writer;
  std::string path;
  // With --by-language: each directory's languages as shown.
  const std::vector<std::vector<LanguageTally>>* languages = nullptr;
  // Per depth, made at first use.
  std::vector<std::unique_ptr<NodeStyles>> styles{};

  // The writer keeps a pointer to the style of an open container while deeper nodes make the
  // vector grow. Holding the entries by pointer keeps those addresses valid.
  const NodeStyles& styles_at(std::size_t depth) {
    depth += outer;
    while (styles.size() <= depth) styles.push_back(nullptr);
    auto& at = styles[depth];
    if (!at) {
      // A node at depth d is indented by 2(d + 1), its members and children by 2 more.
      const std::string inner(2 * (depth + 2), ' ');
      at = std::make_unique<NodeStyles>();
      // At depth 1 with no outer levels, members start at 6 spaces and the closing brace at 4,
      // which is where the parent's members stand.
      at->open = "\n" + inner;
      at->close = "\n" + std::string(2 * (depth + 1), ' ');
      at->separator = "," + at->open;
      // A node's keys take no space after the colon, unlike the keys of the pretty report's top
      // level.
      at->node = JsonStyle{at->open, at->separator, ":", at->close};
      // Children stand at the members' indentation.
      at->children = JsonStyle{at->open, at->separator, "", at->open};
    }
    return *at;
  }

  // The members the report has at its top, for this directory alone.
  void node_languages(DirIndex dir) {
    const BaseCounts* base = input.base;
    for_each_measure(input.options.measures, [&](const MeasureRow& row) {
      writer.key(row.json_languages);
      language_members(writer, present_languages((*languages)[dir]), row.measure, pretty);
      if (!base) return;
      writer.key("base_" + std::string(row.json_languages));
      language_members(writer, present_languages(base->shown_languages[dir]), row.measure, pretty);
    });
  }

  void node(DirIndex dir, std::uint64_t depth) {
    const ScanResult& result = input.scan;
    const ReportOptions& options = input.options;
    const NodeStyles* layout = pretty ? &styles_at(depth) : nullptr;
    writer.begin_object(pretty ? layout->node : COMPACT);
    writer.key("name");
    writer.string(result.dirs[dir].name);
    writer.key("path");
    writer.string(path);
    const Tally& shown = shown_tally(dir, result, input.subtree, options.count_mode);
    const BaseCounts* base = input.base;
    const Tally then = base ? (options.count_mode == CountMode::Tree ? base->subtree[dir] : base->own[dir]) : Tally{};
    for_each_measure(options.measures, [&](const MeasureRow& row) {
      writer.key(row.key);
      writer.number(shown[row.measure]);
      if (base) {
        writer.key(row.base_key);
        writer.number(then[row.measure]);
      }
    });
    if (languages) node_languages(dir);
    if (extras) extras->node_members(writer, dir);
    writer.key("children");
    writer.begin_array(pretty ? layout->children : COMPACT);
    if (!options.max_depth || depth < *options.max_depth) {
      for (DirIndex child : result.dirs[dir].children) {
        if (!visible[child]) continue;
        const size_t length = path.size();
        append_path_component(path, result.dirs[child].name);
        node(child, depth + 1);
        path.resize(length);
      }
    }
    writer.end_array();
    writer.end_object();
  }
};

}  // namespace

void language_members(JsonWriter& writer, const std::vector<LanguageTally>& present, Measure measure, bool pretty) {
  writer.begin_object(pretty ? PRETTY_MAP : COMPACT_MAP);
  for (const auto& language : present) {
    writer.escaped_key(language_name(language.language));
    writer.number(language.tally[measure]);
  }
  writer.end_object();
}

// A member, and its base twin right after it when there is a base.
template <class Write>
void with_twin(JsonWriter& writer, const BaseCounts* base, std::string_view key, Write write) {
  // For "total_files" with a base this gives "total_files" from write(false), then
  // "base_total_files" from write(true).
  writer.key(key);
  write(false);
  if (!base) return;
  writer.key("base_" + std::string(key));
  write(true);
}

namespace {

void head_members(JsonWriter& writer, const ReportInput& input, bool pretty) {
  const ScanResult& result = input.scan;
  const ReportOptions& options = input.options;
  const BaseCounts* base = input.base;
  writer.key("root");
  writer.string(result.dirs[ROOT_DIR].name);
  writer.key("path");
  writer.string(result.root);
  if (!options.rev.empty()) {
    writer.key("rev");
    writer.string(options.rev);
  }
  if (base) {
    writer.key("base_rev");
    writer.string(base->rev);
  }
  writer.key("count_mode");
  writer.string(options.count_mode == CountMode::Tree ? "tree" : "direct");
  writer.key("lang");
  writer.string(options.caption);
  const auto present = present_languages(result);
  const auto base_present = base ? present_languages(base->languages) : std::vector<LanguageTally>{};
  for_each_measure(options.measures, [&](const MeasureRow& row) {
    with_twin(writer, base, row.json_languages,
              [&](bool twin) { language_members(writer, twin ? base_present : present, row.measure, pretty); });
  });
  writer.key("max_depth");
  if (options.max_depth) {
    writer.number(*options.max_depth);
  } else {
    writer.null();
  }
  for_each_measure(options.measures, [&](const MeasureRow& row) {
    with_twin(writer, base, row.json_total,
              [&](bool twin) { writer.number((twin ? base->total : result.total)[row.measure]); });
  });
  with_twin(writer, base, "dirs_with_files",
            [&](bool twin) { writer.number(twin ? base->dirs_with_files : result.dirs_with_files); });
}

}  // namespace

// Appends after whatever out already holds, which lets the HTML report put its page head there
// first. The extras' top members go between the head members and the tree.
void append_json_report(std::string& out, const ReportInput& input, bool pretty, JsonReportExtras* extras) {
  const auto visible = report_visibility(input);
  // Pretty nodes take seven lines, each indented by two spaces per level.
  const std::size_t per_node = pretty ? 96 : (extras ? 80 : 48);
  const std::size_t hint = tree_size_hint(input.scan, visible, pretty ? 7 * 2 : 0, per_node, true) +
                           (extras ? extras->size_hint(visible) : 0);
  // The estimate gets an eighth on top plus 1024 bytes: a hint of 80,000 reserves 91,024 beyond
  // the present size. A low guess costs a regrowth, not a wrong result.
  out.reserve(out.size() + 1024 + hint + hint / 8);
  JsonWriter writer(out);
  writer.begin_object(pretty ? PRETTY_TOP : COMPACT);
  head_members(writer, input, pretty);
  if (extras) extras->top_members(writer);
  writer.key("tree");
  write_json_tree(writer, input, visible, pretty, 0, extras);
  writer.end_object();
}

void write_json_tree(JsonWriter& writer, const ReportInput& input, const std::vector<bool>& visible, bool pretty,
                     std::size_t outer, JsonReportExtras* extras) {
  // The root's node is indented as if it stood on a line of its own.
  if (pretty) writer.raw(std::string(2 * (outer + 1), ' '));
  const bool by_language = input.options.by_language;
  const auto languages =
      by_language ? shown_languages(input.scan, input.options.count_mode) : std::vector<std::vector<LanguageTally>>{};
  JsonRender{input, visible, extras, pretty, outer, writer, input.scan.root, by_language ? &languages : nullptr}.node(
      ROOT_DIR, 0);
}

std::string render_json(const ReportInput& input) {
  std::string out;
  append_json_report(out, input, input.options.json_pretty, nullptr);
  return out;
}

}  // namespace dirtally
