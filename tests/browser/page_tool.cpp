// Writes a page around data read from a file, as the program does, for the
// browser tests: `page_tool map REPORT.json > page.html` for the map,
// `page_tool history HISTORY.json > page.html` for the history page.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "render/history_page.h"
#include "render/map_page.h"

int main(int argc, char** argv) {
  const std::string_view kind = argc == 3 ? argv[1] : "";
  if (kind != "map" && kind != "history") {
    std::cerr << "usage: page_tool map|history DATA.json\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << "page_tool: cannot read " << argv[2] << "\n";
    return 1;
  }
  const bool map = kind == "map";
  std::string page(map ? dirtally::html_page_head() : dirtally::history_page_head());
  const std::size_t start = page.size();
  page.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  dirtally::escape_for_script(page, start);
  page += map ? dirtally::html_page_tail() : dirtally::history_page_tail();
  std::cout.write(page.data(), static_cast<std::streamsize>(page.size()));
  std::cout.flush();
  return std::cout ? 0 : 1;
}
