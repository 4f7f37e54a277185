#pragma once
// A git object's name (SHA-1) as a value: comparable, hashable, printable.
#include <array>
#include <compare>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

namespace dirtally {

struct GitObjectId {
  std::array<unsigned char, 20> bytes{};

  friend bool operator==(const GitObjectId&, const GitObjectId&) = default;
  friend std::strong_ordering operator<=>(const GitObjectId&, const GitObjectId&) = default;
};

// 40 lower-case hex digits.
std::string to_hex(const GitObjectId& id);

}  // namespace dirtally

template <>
struct std::hash<dirtally::GitObjectId> {
  // The name is already a uniform hash: its first bytes serve.
  std::size_t operator()(const dirtally::GitObjectId& id) const noexcept {
    std::size_t h;
    std::memcpy(&h, id.bytes.data(), sizeof h);
    return h;
  }
};
