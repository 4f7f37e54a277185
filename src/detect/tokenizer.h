#pragma once
// The tokens of Linguist's classifier: the byte strings its model counts,
// from a flex scanner (tokens.l) over at most the first 100,000 bytes.
// Comments and strings give no tokens but a marker for the comment's kind;
// numbers give none; every token is cut to its first 16 bytes (a shebang
// token keeps "SHEBANG#!" before its 16 bytes of interpreter).
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dirtally::detect {

inline constexpr std::size_t TOKENIZE_LIMIT = 100000;

// Where the tokens go, in order, duplicates kept.
struct TokenSink {
  void (*take)(void* context, const char* token, std::size_t size);
  void* context;
};

void scan_tokens(std::span<const char> text, TokenSink& sink);

// All the tokens as strings, for tests and the training check.
inline std::vector<std::string> tokenize(std::string_view text) {
  std::vector<std::string> out;
  TokenSink sink{[](void* context, const char* token, std::size_t size) {
                   static_cast<std::vector<std::string>*>(context)->emplace_back(token, size);
                 },
                 &out};
  scan_tokens(std::span<const char>(text.data(), text.size()), sink);
  return out;
}

}  // namespace dirtally::detect
