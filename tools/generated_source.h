#pragma once
// What the build-time generators share: constant texts written once into one
// block, C++ string literals of any bytes, and files written whole or not at
// all.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace generated {

// Texts back to back, each written once.
struct TextBlock {
  std::string bytes;
  std::map<std::string, std::size_t> offsets;

  // The text's {offset, size} in the block, as a C++ initialiser.
  std::string ref(const std::string& text) {
    auto [it, added] = offsets.emplace(text, bytes.size());
    if (added) bytes += text;
    return "{" + std::to_string(it->second) + "u, " + std::to_string(text.size()) + "u}";
  }
};

// A C++ string literal of the bytes, in pieces of modest line length.
inline std::string literal(const std::string& bytes) {
  std::string out = "\"";
  std::size_t line = 0;
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
    if (++line == 100) {
      out += "\"\n    \"";
      line = 0;
    }
  }
  return out + "\"";
}

// Writes through a temporary file, so a failed run leaves no half-written
// output; false when it cannot.
inline bool write_file(const std::string& path, std::string_view content) {
  const std::string partial = path + ".partial";
  {
    std::ofstream file(partial, std::ios::binary);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!file.flush()) return false;
  }
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace generated
