#pragma once
// --step: which commits of a history are counted. Sampling goes by the
// chain alone (positions and committer dates), so it is decided before any
// tree is read.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dirtally {

enum class StepUnit : std::uint8_t { Commits, Day, Week, Month, Year };

struct HistoryStep {
  StepUnit unit = StepUnit::Commits;
  // With StepUnit::Commits: keep every this many commits; at least 1.
  std::uint64_t every = 1;
  friend bool operator==(const HistoryStep&, const HistoryStep&) = default;
};

// The step as a page states it: "every 5th commit", "one commit a week".
std::string step_text(const HistoryStep& step);

// The calendar period in UTC (weeks start on Monday) that holds a time, as a
// number that differs from its neighbours' and grows with the time.
std::int64_t period_of(std::int64_t seconds, StepUnit unit);

// The positions kept of a chain whose committer times are given newest
// first: with a count, every Nth from the newest; with a period, the first
// commit from the newest whose date falls in each period met. The newest and
// the oldest are always kept. Newest first, as the chain.
std::vector<std::size_t> sample_history(std::span<const std::int64_t> times_newest_first, const HistoryStep& step);

}  // namespace dirtally
