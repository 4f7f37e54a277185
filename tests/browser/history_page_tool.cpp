// Writes the history page around history data read from a file, for the
// browser tests: `history_page_tool DATA.json > page.html`.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "render/history_page.h"
#include "render/html_page.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: history_page_tool DATA.json\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "history_page_tool: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string page(dirtally::history_page_head());
  const std::size_t start = page.size();
  page.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  dirtally::escape_for_script(page, start);
  page += dirtally::history_page_tail();
  std::cout.write(page.data(), static_cast<std::streamsize>(page.size()));
  std::cout.flush();
  return std::cout ? 0 : 1;
}
