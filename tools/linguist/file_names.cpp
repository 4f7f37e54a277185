#include "linguist/file_names.h"

#include "util/utf8.h"

namespace linguist {

std::expected<std::string_view, std::string> filename_in_path(std::string_view path) {
  // Walk the components back to front, the way a path library normalises
  // them: empty components (repeated or trailing slashes) and "." vanish.
  std::string_view rest = path;
  std::string_view name;
  while (!rest.empty()) {
    const std::size_t slash = rest.rfind('/');
    const std::string_view part = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash);
    if (!part.empty() && part != ".") {
      name = part;
      break;
    }
  }
  if (name.empty() || name == "..") return std::unexpected("Not a filename");
  if (!dirtally::is_valid_utf8(name)) return std::unexpected(dirtally::debug_quote(path));
  return name;
}

std::expected<std::string, std::string> get_filename_from_path(std::string_view path) {
  std::expected<std::string_view, std::string> name = filename_in_path(path);
  if (!name) return std::unexpected(std::move(name.error()));
  return std::string(*name);
}

std::vector<std::string> extract_extensions(std::string_view filename) {
  // A '.' byte never occurs inside a multi-byte UTF-8 sequence, so scanning
  // bytes finds exactly the dot characters.
  std::vector<std::string> out;
  for (std::size_t i = filename.size(); i-- > 0;) {
    if (filename[i] == '.') out.emplace_back(filename.substr(i));
  }
  return out;
}

}  // namespace linguist
