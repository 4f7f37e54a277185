#pragma once
// The line kinds of a large file on several threads, with the counts of one
// pass. The file is cut into parts of whole lines, and every part is
// classified at once as if it began outside strings and comments, which it
// does unless the lines before it leave one open. The parts are then joined
// in order: a part after one that does leave something open is classified
// again, after it, from where it left off.
//
// A run's threads are walking other directories meanwhile: one multi-megabyte
// file would otherwise take one thread for as long as the rest of the tree.
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "sloc/line_kinds.h"

namespace dirtally::sloc {

inline constexpr std::uint64_t PART_SIZE = 1 << 20;
// Files from this size on are cut into parts.
inline constexpr std::uint64_t PARTS_FROM = 2 * PART_SIZE;

inline std::size_t part_count(std::uint64_t size) {
  return static_cast<std::size_t>((size + PART_SIZE - 1) / PART_SIZE);
}

// Part k holds the lines that start in [k * PART_SIZE, (k + 1) * PART_SIZE),
// and the last part everything to the end. feed(k, counter) feeds part k's
// bytes to counter, returning std::expected<void, Error>.
template <class Error, class Feed>
std::expected<LineKinds, Error> count_in_parts(const Syntax* syntax, std::size_t parts, Feed&& feed) {
  std::vector<LineKindCounter> counters(parts);
  std::vector<std::optional<Error>> failed(parts);
  // Isolated: a thread that waits here takes no other directory's work,
  // whose per-thread space it is using.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(std::size_t{0}, parts, [&](std::size_t k) {
      counters[k].reset(syntax, k == 0);
      if (auto fed = feed(k, counters[k]); !fed) failed[k] = std::move(fed.error());
    });
  });
  for (auto& error : failed)
    if (error) return std::unexpected(std::move(*error));
  LineKinds total = counters[0].counted();
  LineKindCounter* carrier = &counters[0];  // where the state after the parts so far is
  for (std::size_t k = 1; k < parts; ++k) {
    if (carrier->in_plain_text()) {
      total += counters[k].counted();
      carrier = &counters[k];
      continue;
    }
    const LineKinds before = carrier->counted();
    if (auto fed = feed(k, *carrier); !fed) return std::unexpected(std::move(fed.error()));
    total += carrier->counted() - before;
  }
  const LineKinds before = carrier->counted();
  total += carrier->finish() - before;  // the last line, if it has no line feed
  return total;
}

// The counts of a buffer held whole (a blob): in parts when it is large.
LineKinds count_line_kinds_in_parts(const Syntax* syntax, std::span<const char> bytes);

}  // namespace dirtally::sloc
