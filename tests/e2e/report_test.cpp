// The reports: layout, depth limits, visibility rules and escaping.
#include <gtest/gtest.h>
#include <simdjson.h>

#include "harness.h"

namespace {

using e2e::Outcome;
using e2e::replace_all;
using e2e::run_dirtally;

// proj/docs holds 4 Go files, proj/docs/api 1 and proj/notes 1.
void build_go_tree(e2e::Tree& tree) {
  // empty/ holds no Go file, so it must be missing from the expected reports below.
  tree.files({"docs/a.go", "docs/b.go", "docs/c.go", "docs/d.go", "docs/api/e.go", "notes/f.go", "empty/x.txt"});
}

// The real root is replaced by /srv/proj and the scan time masked, which lets whole reports be
// compared with fixed text. Only got.out is rewritten.
Outcome run_on(const e2e::Tree& tree, std::vector<std::string> extra) {
  std::vector<std::string> args{tree.root()};
  args.insert(args.end(), extra.begin(), extra.end());
  Outcome got = run_dirtally(args);
  got.out = replace_all(e2e::mask_scan_time(got.out), e2e::real_path(tree.root()), "/srv/proj");
  return got;
}

// Counts are for whole subtrees: docs has 4 + 1 = 5 and the root 5 + 1 = 6. The directories with
// files are docs, docs/api and notes, which makes 3.
const std::string GO_TEXT =
    "go file statistics (Tree View):\n"
    "============================================================\n"
    "proj/ (6)\n"
    "├── docs/ (5)\n"
    "│   └── api/ (1)\n"
    "└── notes/ (1)\n"
    "============================================================\n"
    "Total matching files: 6\n"
    "Directories containing files: 3\n"
    "Languages (Top 5): go=6\n"
    "Scan time: <masked>\n";

// Compared byte for byte, so the layout is part of the test: three spaces after "tree":, no space
// after the colon inside the tree, an empty children array on one line and no line feed at the
// end. max_depth is null when no limit is given.
const std::string GO_PRETTY = R"({
  "root": "proj",
  "path": "/srv/proj",
  "count_mode": "tree",
  "lang": "go",
  "language_counts": {"go": 6},
  "max_depth": null,
  "total_files": 6,
  "dirs_with_files": 3,
  "tree":   {
    "name":"proj",
    "path":"/srv/proj",
    "files":6,
    "children":[
    {
      "name":"docs",
      "path":"/srv/proj/docs",
      "files":5,
      "children":[
      {
        "name":"api",
        "path":"/srv/proj/docs/api",
        "files":1,
        "children":[]
      }
      ]
    },
    {
      "name":"notes",
      "path":"/srv/proj/notes",
      "files":1,
      "children":[]
    }
    ]
  }
})";

// The same values as in GO_PRETTY without line breaks. language_counts keeps the space after its
// colon in this form too, unlike the other members.
const std::string GO_COMPACT =
    R"({"root":"proj","path":"/srv/proj","count_mode":"tree","lang":"go","language_counts":{"go": 6},)"
    R"("max_depth":null,"total_files":6,"dirs_with_files":3,"tree":{"name":"proj","path":"/srv/proj","files":6,)"
    R"("children":[{"name":"docs","path":"/srv/proj/docs","files":5,"children":[{"name":"api",)"
    R"("path":"/srv/proj/docs/api","files":1,"children":[]}]},{"name":"notes","path":"/srv/proj/notes","files":1,)"
    R"("children":[]}]}})";

TEST(Report, WorkedExamples) {
  e2e::Tree tree;
  build_go_tree(tree);
  Outcome got = run_on(tree, {"--lang", "go", "--count-mode", "tree"});
  EXPECT_EQ(got.out, GO_TEXT);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.status, 0);
  // No --count-mode is given from here on, yet the expected text says "tree": that is the default,
  // and these lines hold it in place.
  EXPECT_EQ(run_on(tree, {"--lang", "go", "--format", "json", "--json-pretty"}).out, GO_PRETTY);
  EXPECT_EQ(run_on(tree, {"--lang", "go", "--format", "json"}).out, GO_COMPACT);
  // --json-pretty alone changes nothing.
  EXPECT_EQ(run_on(tree, {"--lang", "go", "--json-pretty"}).out, GO_TEXT);
}

// The page's data: the JSON report with colours and each directory's
// languages; direct counts add the subtree that gives each tile its area.
TEST(Report, MapDataFollowsTheCountMode) {
  e2e::Tree tree;
  build_go_tree(tree);
  // Takes its arguments by value so that the language choice can be put in front of them; the
  // result is the whole page as text.
  const auto page = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--lang", "go"});
    return run_on(tree, args).out;
  };
  // The format's letter case and --json-pretty change nothing.
  EXPECT_EQ(page({"--format", "HTML", "--json-pretty"}), page({"--format", "html"}));
  // Cuts the JSON out of the page: everything from the end of the opening script tag up to the
  // next closing one. The tag is matched as a whole, so a change to its attributes or id breaks
  // this test.
  const auto data = [&](const char* mode) {
    const std::string page_text = page({"--format", "html", "--count-mode", mode});
    const std::string open = R"(<script type="application/json" id="dirtally-data">)";
    const size_t start = page_text.find(open) + open.size();
    return page_text.substr(start, page_text.find("</script>", start) - start);
  };
  // The part both modes share. count_mode comes before it and the root's own counts after it, so
  // each expectation adds those around it.
  const std::string head =
      R"("lang":"go","language_counts":{"go": 6},"max_depth":null,"total_files":6,"dirs_with_files":3,)"
      R"("colors":{"go":"#00ADD8"},"tree":{"name":"proj","path":"/srv/proj",)";
  // In tree mode "files" already covers the subtree, so there is no "subtree" member, and the
  // languages are subtree counts too: docs shows 5 for go.
  EXPECT_EQ(data("tree"),
            R"({"root":"proj","path":"/srv/proj","count_mode":"tree",)" + head +
                R"("files":6,"languages":{"go":6},"children":[{"name":"docs","path":"/srv/proj/docs","files":5,)"
                R"("languages":{"go":5},"children":[{"name":"api","path":"/srv/proj/docs/api","files":1,)"
                R"("languages":{"go":1},"children":[]}]},{"name":"notes","path":"/srv/proj/notes","files":1,)"
                R"("languages":{"go":1},"children":[]}]}})");
  // In direct mode "files" and "languages" cover the directory's own files, and "subtree" adds the
  // rest: docs has 4 and 5. The root has no file of its own, so it shows 0, an empty languages
  // object and a subtree of 6.
  EXPECT_EQ(data("direct"),
            R"({"root":"proj","path":"/srv/proj","count_mode":"direct",)" + head +
                R"("files":0,"subtree":6,"languages":{},"children":[{"name":"docs","path":"/srv/proj/docs",)"
                R"("files":4,"subtree":5,"languages":{"go":4},"children":[{"name":"api",)"
                R"("path":"/srv/proj/docs/api","files":1,"subtree":1,"languages":{"go":1},"children":[]}]},)"
                R"({"name":"notes","path":"/srv/proj/notes","files":1,"subtree":1,"languages":{"go":1},)"
                R"("children":[]}]}})");
}

// One run: the options added after "--lang go", and either the tree lines of the text report or a
// complete JSON report.
struct ViewCase {
  std::vector<std::string> args;
  std::string expected;
};

// GoogleTest finds this through the namespace of ViewCase and uses it to name the parameter in a
// failure; without it the struct would be shown as raw bytes.
void PrintTo(const ViewCase& c, std::ostream* os) {
  for (const auto& a : c.args) *os << a << ' ';
}

class ViewTest : public testing::TestWithParam<ViewCase> {};

// proj/a (2 direct) / a/b (7) / a/b/c (1); proj/d (2) / d/e (1); proj/z has no Go file.
TEST_P(ViewTest, ShowsTheExpectedTree) {
  e2e::Tree tree;
  tree.files({"a/1.go", "a/2.go", "a/b/1.go", "a/b/2.go", "a/b/3.go", "a/b/4.go", "a/b/5.go", "a/b/6.go", "a/b/7.go",
              "a/b/c/1.go", "d/1.go", "d/2.go", "d/e/1.go", "z/readme.txt"});
  std::vector<std::string> args{"--lang", "go"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  Outcome got = run_on(tree, args);
  std::string body = got.out;
  // A text report is cut down to its tree: the first cut drops the caption and the first rule, the
  // second everything from the next rule on. JSON output does not begin with the caption, so it is
  // compared whole.
  if (body.starts_with("go file")) {
    body = body.substr(body.find('\n', body.find("====")) + 1);
    body = body.substr(0, body.find("===="));
  }
  EXPECT_EQ(body, GetParam().expected);
}

// In subtree counts a is 2 + 7 + 1 = 10 and d is 2 + 1 = 3, 13 together. Once --max-depth is
// given, --min-count hides nothing: a minimum of 100 with depth 2 shows the same tree as depth 2
// alone. Depth 0 differs between formats: text still lists the root's children, while JSON leaves
// the array empty. The totals ignore all of these options, so dirs_with_files stays at 5, for a,
// b, c, d and e.
INSTANTIATE_TEST_SUITE_P(
    Rules, ViewTest,
    testing::Values(
        ViewCase{{}, "proj/ (13)\n├── a/ (10)\n│   └── b/ (8)\n│       └── c/ (1)\n└── d/ (3)\n    └── e/ (1)\n"},
        ViewCase{
            {"--show-empty"},
            "proj/ (13)\n├── a/ (10)\n│   └── b/ (8)\n│       └── c/ (1)\n├── d/ (3)\n│   └── e/ (1)\n└── z/ (0)\n"},
        // The root's children are listed even at depth limit 0.
        ViewCase{{"--max-depth", "0"}, "proj/ (13)\n├── a/ (10)\n└── d/ (3)\n"},
        ViewCase{{"--max-depth", "1"}, "proj/ (13)\n├── a/ (10)\n└── d/ (3)\n"},
        ViewCase{{"--max-depth", "2"}, "proj/ (13)\n├── a/ (10)\n│   └── b/ (8)\n└── d/ (3)\n    └── e/ (1)\n"},
        // a (2 direct) stays because its child b (7) is shown; d and its child are below 5.
        ViewCase{{"--min-count", "5", "--count-mode", "direct"}, "proj/ (0)\n└── a/ (2)\n    └── b/ (7)\n"},
        ViewCase{{"--min-count", "5", "--count-mode", "direct", "--max-depth", "1"},
                 "proj/ (0)\n├── a/ (2)\n└── d/ (2)\n"},
        ViewCase{{"--min-count", "5"}, "proj/ (13)\n└── a/ (10)\n    └── b/ (8)\n"},
        ViewCase{{"--min-count", "100", "--max-depth", "2"},
                 "proj/ (13)\n├── a/ (10)\n│   └── b/ (8)\n└── d/ (3)\n    └── e/ (1)\n"},
        ViewCase{{"--format", "json", "--max-depth", "0"},
                 R"({"root":"proj","path":"/srv/proj","count_mode":"tree","lang":"go","language_counts":{"go": 13},)"
                 R"("max_depth":0,"total_files":13,"dirs_with_files":5,"tree":{"name":"proj","path":"/srv/proj",)"
                 R"("files":13,"children":[]}})"},
        ViewCase{{"--format", "json", "--max-depth", "1", "--count-mode", "direct"},
                 R"({"root":"proj","path":"/srv/proj","count_mode":"direct","lang":"go","language_counts":{"go": 13},)"
                 R"("max_depth":1,"total_files":13,"dirs_with_files":5,"tree":{"name":"proj","path":"/srv/proj",)"
                 R"("files":0,"children":[{"name":"a","path":"/srv/proj/a","files":2,"children":[]},)"
                 R"({"name":"d","path":"/srv/proj/d","files":2,"children":[]}]}})"}));

TEST(Report, NothingMatches) {
  e2e::Tree tree;
  tree.files({"a/readme.txt"});
  // The language is given as "Go" and must come out as "go". The extension matches no file and is
  // not named in the caption, which lists languages only.
  Outcome got = run_on(tree, {"--ext", "zzz", "--lang", "Go"});
  // With no match the root is still printed, with 0, and the languages line keeps the space after
  // its colon.
  EXPECT_EQ(got.out,
            "go file statistics (Tree View):\n"
            "============================================================\n"
            "proj/ (0)\n"
            "============================================================\n"
            "Total matching files: 0\n"
            "Directories containing files: 0\n"
            "Languages (Top 5): \n"
            "Scan time: <masked>\n");
  // The empty object and the empty array stay on one line in the pretty form, with no line break
  // between their brackets.
  EXPECT_EQ(run_on(tree, {"--lang", "go", "--format", "json", "--json-pretty"}).out,
            "{\n  \"root\": \"proj\",\n  \"path\": \"/srv/proj\",\n  \"count_mode\": \"tree\",\n  \"lang\": \"go\",\n"
            "  \"language_counts\": {},\n  \"max_depth\": null,\n  \"total_files\": 0,\n  \"dirs_with_files\": 0,\n"
            "  \"tree\":   {\n    \"name\":\"proj\",\n    \"path\":\"/srv/proj\",\n    \"files\":0,\n"
            "    \"children\":[]\n  }\n}");
}

TEST(Report, TopFiveLanguagesAndSortedJsonMembers) {
  e2e::Tree tree;
  // The numbers of files are chosen to make ties: 5 each for rust and go, 3 each for python, c and
  // java, and a single ruby file.
  for (int i = 0; i < 5; ++i) tree.file("r" + std::to_string(i) + ".rs").file("g" + std::to_string(i) + ".go");
  for (int i = 0; i < 3; ++i)
    tree.file("p" + std::to_string(i) + ".py")
        .file("c" + std::to_string(i) + ".c")
        .file("j" + std::to_string(i) + ".java");
  tree.file("x.rb");
  Outcome got = run_on(tree, {"--lang", "rust,go,python,c,java,ruby"});
  // Sorted by count, largest first, and by name within a tie, so go comes before rust and c before
  // java and python. Ruby is sixth and drops out, though the caption still lists all six
  // languages.
  EXPECT_NE(got.out.find("\nLanguages (Top 5): go=5,rust=5,c=3,java=3,python=3\n"), std::string::npos) << got.out;
  EXPECT_NE(got.out.find("c,go,java,python,ruby,rust file statistics"), std::string::npos);
  got = run_on(tree, {"--lang", "rust,go,python,c,java,ruby", "--format", "json"});
  // JSON has no limit of five: ruby is there as well, and the members are in name order, not by
  // count.
  EXPECT_NE(got.out.find(R"("language_counts":{"c": 3,"go": 5,"java": 3,"python": 3,"ruby": 1,"rust": 5})"),
            std::string::npos);
  got = run_on(tree, {"--lang", "rust,go,python,c,java,ruby", "--format", "json", "--json-pretty"});
  EXPECT_NE(got.out.find(R"("language_counts": {"c": 3, "go": 5, "java": 3, "python": 3, "ruby": 1, "rust": 5})"),
            std::string::npos);
}

TEST(Report, AwkwardNamesStayValidJson) {
  e2e::Tree tree;
  // Each name has something JSON must escape or cannot hold as it is. The last literal is split
  // because a hex escape takes every hex digit that follows it, and the "c" of "ctl" is one.
  const std::vector<std::string> names{"quote\"d",
                                       "back\\slash",
                                       "new\nline",
                                       "bad\xff\xfe",
                                       "tab\there",
                                       "\x01"
                                       "ctl"};
  for (const auto& name : names) tree.file(name + "/a.go");
  for (bool pretty : {false, true}) {
    std::vector<std::string> args{"--lang", "go", "--format", "json"};
    if (pretty) args.push_back("--json-pretty");
    Outcome got = run_on(tree, args);
    ASSERT_EQ(got.status, 0);
    if (!pretty) {
      // One line feed in the compact form would mean that the name holding one was written without
      // escaping.
      EXPECT_EQ(got.out.find('\n'), std::string::npos);
    }
    // Holds for both forms: the tab in the name must be escaped, and the pretty form must indent
    // with spaces.
    EXPECT_EQ(got.out.find("\t"), std::string::npos);
    EXPECT_EQ(got.out.find(" \n"), std::string::npos);
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    // Stops the test on a parse error, since the loop below reads from doc. The strings taken from
    // doc are views into the parser's memory, which is why they are copied into seen.
    ASSERT_EQ(parser.parse(got.out).get(doc), simdjson::SUCCESS) << got.out;
    std::vector<std::string> seen;
    for (simdjson::dom::element child : doc["tree"]["children"].get_array()) {
      std::string_view name = child["name"].get_string().value();
      std::string_view path = child["path"].get_string().value();
      // The path must go through the same escaping and byte replacement as the name, so the two
      // have to agree after parsing.
      EXPECT_EQ(path, "/srv/proj/" + std::string(name));
      seen.emplace_back(name);
    }
    // Children come in byte order, so the control character is first and "back" precedes "bad".
    // Each of the two bad bytes becomes its own U+FFFD, written here as EF BF BD.
    EXPECT_EQ(seen, (std::vector<std::string>{"\x01"
                                              "ctl",
                                              "back\\slash", "bad\xEF\xBF\xBD\xEF\xBF\xBD", "new\nline", "quote\"d",
                                              "tab\there"}));
  }
  // The text report writes names unchanged, except for bytes that are not UTF-8.
  Outcome got = run_on(tree, {"--lang", "go"});
  EXPECT_NE(got.out.find("├── new\nline/ (1)\n"), std::string::npos);
  EXPECT_NE(got.out.find("├── bad\xEF\xBF\xBD\xEF\xBF\xBD/ (1)\n"), std::string::npos);
}

TEST(Report, DeepChainInBothFormats) {
  e2e::Tree tree;
  // 1500 nested directories with a single file at the bottom: deep enough to strain code that
  // recurses per level, or a parser with a fixed depth limit.
  tree.chain("", 1500, {{1500, "deep.go"}});
  Outcome text = run_on(tree, {"--lang", "go"});
  ASSERT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("Total matching files: 1\n"), std::string::npos);
  for (bool pretty : {false, true}) {
    std::vector<std::string> args{"--lang", "go", "--format", "json"};
    if (pretty) args.push_back("--json-pretty");
    Outcome got = run_on(tree, args);
    ASSERT_EQ(got.status, 0);
    simdjson::dom::parser parser;
    // Each directory nests an object and a children array, so 1500 levels need about 3000 levels
    // of JSON. That is beyond simdjson's default limit of 1024, so 5000 is set before parsing.
    ASSERT_EQ(parser.allocate(got.out.size() + 64, 5000), simdjson::SUCCESS);
    simdjson::dom::element doc;
    ASSERT_EQ(parser.parse(got.out).get(doc), simdjson::SUCCESS);
  }
}

}  // namespace
