// The JSON report over a made-up scan whose directory names (and root path)
// are fuzz input bytes: every output is a JSON document, and every name and
// path in it is the lossy UTF-8 form of the raw bytes. The text report over
// the same scan must be valid UTF-8.
#include <fuzzer/FuzzedDataProvider.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <deque>

#include "fuzz_check.h"
#include "lang.h"
#include "render.h"
#include "util/utf8.h"

namespace {

using namespace dirtally;
namespace dom = simdjson::dom;

// Laid out as the walk lays it out: the root first, every directory after
// its parent, each directory's children stored together in name order.
ScanResult make_scan(FuzzedDataProvider& input) {
  // Children are positions in the list of nodes, in the order drawn; they are not the directory
  // indexes of the finished scan.
  struct Node {
    std::string name;
    std::uint64_t files;
    std::vector<size_t> children;
  };
  std::vector<Node> nodes;
  nodes.push_back({input.ConsumeRandomLengthString(16), input.ConsumeIntegralInRange<std::uint64_t>(0, 3), {}});
  const size_t count = input.ConsumeIntegralInRange<size_t>(0, 40);
  // Stops early when the input runs out, so a short input gives a small tree.
  for (size_t i = 1; i <= count && input.remaining_bytes() > 0; ++i) {
    // The parent is always an earlier node, so the nodes form one tree without cycles and the
    // queue below reaches each of them.
    const size_t parent = input.ConsumeIntegralInRange<size_t>(0, nodes.size() - 1);
    nodes.push_back({input.ConsumeRandomLengthString(16), input.ConsumeIntegralInRange<std::uint64_t>(0, 3), {}});
    nodes[parent].children.push_back(nodes.size() - 1);
  }

  ScanResult result;
  result.root = "/" + input.ConsumeRandomLengthString(24);
  // Pairs a node's position with the index its directory got in the result, as the two orders
  // differ.
  std::deque<std::pair<size_t, DirIndex>> queue{{0, ROOT_DIR}};
  result.dirs.push_back(DirData{nodes[0].name, ROOT_DIR, false, {}, {nodes[0].files, 0}});
  while (!queue.empty()) {
    auto [node, index] = queue.front();
    queue.pop_front();
    auto kids = nodes[node].children;
    // Names may repeat, and a stable sort keeps equal ones in the order drawn.
    std::ranges::stable_sort(kids, {}, [&](size_t k) -> const std::string& { return nodes[k].name; });
    for (size_t k : kids) {
      // Going breadth first puts siblings next to each other. If the root's children are node 1
      // "b" and node 2 "a", then "a" becomes directory 1 and "b" directory 2, and their own
      // children follow after both.
      const auto child = static_cast<DirIndex>(result.dirs.size());
      result.dirs.push_back(DirData{nodes[k].name, index, false, {}, {nodes[k].files, 0}});
      result.dirs[index].children.push_back(child);
      queue.emplace_back(k, child);
    }
  }
  for (size_t i = 0; i < result.dirs.size(); ++i) {
    result.total += result.dirs[i].own;
    // The root is left out of this count even when it has files itself.
    if (i != ROOT_DIR && result.dirs[i].own.files() > 0) ++result.dirs_with_files;
  }
  // One language holds the whole total, so the language figures agree with the file count.
  result.languages = {LanguageTally{*language_id("rust"), result.total}};
  return result;
}

// Holds references only, so the scan, tallies, options and visibility must outlive it.
struct Checker {
  const ScanResult& result;
  const SubtreeTallies& subtree;
  const ReportOptions& options;
  const std::vector<bool>& visible;

  // Walks the parsed JSON and the scan side by side. The path is built from raw bytes and made
  // lossy only for the comparison, so that nothing already converted is passed down to the
  // children.
  void node(dom::element json, DirIndex dir, const std::string& raw_path, std::uint64_t depth) {
    fuzz::require(json["name"].get_string().value() == lossy_utf8(result.dirs[dir].name), "name round trip");
    fuzz::require(json["path"].get_string().value() == lossy_utf8(raw_path), "path round trip");
    fuzz::require(json["files"].get_uint64().value() == shown_tally(dir, result, subtree, options.count_mode).files(),
                  "count");
    std::vector<DirIndex> expected;
    // At the depth limit the expected list stays empty, so a child printed there fails as an extra
    // one. With a limit of 0 even the root must have none.
    if (!options.max_depth || depth < *options.max_depth) expected = visible_children(dir, result, visible);
    size_t i = 0;
    for (dom::element child : json["children"].get_array()) {
      fuzz::require(i < expected.size(), "no extra child");
      std::string child_path = raw_path;
      append_path_component(child_path, result.dirs[expected[i]].name);
      node(child, expected[i], child_path, depth + 1);
      ++i;
    }
    // The loop catches extra children; this catches a list that ended too soon.
    fuzz::require(i == expected.size(), "no missing child");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // The options are drawn before the scan. Changing the order or ranges of the draws changes what
  // saved inputs mean.
  ReportOptions options;
  options.count_mode = input.ConsumeBool() ? CountMode::Tree : CountMode::Direct;
  if (input.ConsumeBool()) options.max_depth = input.ConsumeIntegralInRange<std::uint64_t>(0, 4);
  // The range matches the 0 to 3 files a directory can hold, so the threshold falls on both sides
  // of real counts.
  options.min_count = input.ConsumeIntegralInRange<std::uint64_t>(0, 3);
  options.show_empty = input.ConsumeBool();
  options.json_pretty = input.ConsumeBool();
  options.caption = "rust";
  const ScanResult result = make_scan(input);
  const SubtreeTallies subtree = sum_subtrees(result);

  const std::string out = render_json(ReportInput{result, subtree, options, 0.5});
  // The parsed document lives in the parser's memory, so the parser must stay alive, and parse
  // nothing else, while doc is in use.
  dom::parser parser;
  dom::element doc;
  const auto error = parser.parse(out).get(doc);
  fuzz::require(error == simdjson::SUCCESS, "the report is JSON", out);
  fuzz::require(doc["root"].get_string().value() == lossy_utf8(result.dirs[ROOT_DIR].name), "root name round trip");
  fuzz::require(doc["path"].get_string().value() == lossy_utf8(result.root), "root path round trip");
  fuzz::require(doc["total_files"].get_uint64().value() == result.total.files(), "total files");
  const auto visible = compute_visibility(result, subtree, options);
  // The root's path starts from result.root, which is drawn separately from the root directory's
  // name.
  Checker{result, subtree, options, visible}.node(doc["tree"], ROOT_DIR, result.root, 0);

  // Checked for valid UTF-8 only; its layout and counts are not compared with the scan.
  const std::string text = render_text(ReportInput{result, subtree, options, 0.5});
  fuzz::require(simdjson::validate_utf8(text.data(), text.size()), "the text report is valid UTF-8");
  return 0;
}
