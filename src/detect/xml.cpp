// Linguist's XML header test: "<?xml version=" in the first two terminated
// lines, where "<?" is an optional '<' of the regular expression, so the test
// is for "xml version=".
#include <string_view>

#include "detect/lines.h"
#include "detect/strategies.h"

namespace dirtally::detect {

bool has_xml_header(std::span<const char> content, std::uint64_t size) {
  if (size > VIEWABLE_SIZE) return false;
  const std::string_view head(content.data(), header_end(content, 2));
  return head.find("xml version=") != std::string_view::npos;
}

}  // namespace dirtally::detect
