// Writes the HTML page around a report's data read from a file, for the
// browser tests: `page_tool DATA.json > page.html`.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "render/html_page.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: page_tool DATA.json\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "page_tool: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string page;
  dirtally::append_html_page(page, data);
  std::cout.write(page.data(), static_cast<std::streamsize>(page.size()));
  std::cout.flush();
  return std::cout ? 0 : 1;
}
