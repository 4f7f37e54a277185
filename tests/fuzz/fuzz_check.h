#pragma once
// What the fuzz targets share: a failed property aborts, which libFuzzer
// reports as a crash and saves the input for.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void require(bool ok, std::string_view what, std::string_view detail = {}) {
  if (!ok) fail(what, detail);
}

// The input cut at every NUL byte; a trailing NUL ends the last piece.
inline std::vector<std::string> split_at_nul(std::string_view data) {
  std::vector<std::string> pieces;
  while (!data.empty()) {
    size_t nul = data.find('\0');
    pieces.emplace_back(data.substr(0, nul));
    data.remove_prefix(nul == std::string_view::npos ? data.size() : nul + 1);
  }
  return pieces;
}

}  // namespace fuzz
