/*
 * Words a sampling step for a page and picks which positions of a commit chain are kept.
 * sample_history() goes through the times newest first and, for calendar steps, groups them by the
 * number that period_of() gives each; step_text() stands apart from both. No state is held between
 * calls.
 */
#include "revision/history_step.h"

#include <chrono>
#include <unordered_set>

namespace dirtally {

namespace {

// Rounds towards minus infinity, for times before the epoch.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

std::string ordinal(std::uint64_t n) {
  // 11, 12 and 13 take "th" although they end in 1 to 3: 111 leaves 11 and gives "111th", while
  // 121 leaves 21 and gives "121st".
  const std::uint64_t tens = n % 100;
  const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : n % 10 == 1            ? "st"
                       : n % 10 == 2            ? "nd"
                       : n % 10 == 3            ? "rd"
                                                : "th";
  return std::to_string(n) + suffix;
}

}  // namespace

std::string step_text(const HistoryStep& step) {
  switch (step.unit) {
    case StepUnit::Day:
      return "one commit a day";
    case StepUnit::Week:
      return "one commit a week";
    case StepUnit::Month:
      return "one commit a month";
    case StepUnit::Year:
      return "one commit a year";
    case StepUnit::Commits:
      break;
  }
  return step.every == 1 ? "every commit" : "every " + ordinal(step.every) + " commit";
}

std::int64_t period_of(std::int64_t seconds, StepUnit unit) {
  const std::int64_t day = floor_div(seconds, 86400);
  switch (unit) {
    case StepUnit::Commits:
    case StepUnit::Day:
      return day;
    case StepUnit::Week:
      // 1970-01-01 was a Thursday; the Monday before it is day -3.
      return floor_div(day + 3, 7);
    case StepUnit::Month:
    case StepUnit::Year: {
      const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
      const std::int64_t year = static_cast<int>(date.year());
      if (unit == StepUnit::Year) return year;
      // Makes December and January neighbours: 2023-12 is 2023 * 12 + 11 = 24287, and 2024-01 is
      // 24288.
      return year * 12 + static_cast<unsigned>(date.month()) - 1;
    }
  }
  return day;
}

std::vector<std::size_t> sample_history(std::span<const std::int64_t> times, const HistoryStep& step) {
  std::vector<std::size_t> kept;
  if (times.empty()) return kept;
  const std::size_t last = times.size() - 1;
  if (step.unit == StepUnit::Commits) {
    for (std::size_t i = 0; i <= last; i += step.every) {
      kept.push_back(i);
      // Leaves before i could pass the end, so a very large step cannot wrap it around.
      if (last - i < step.every) break;
    }
  } else {
    // A period is kept once, at its newest commit along the chain, even when
    // dates that go backwards bring it back later.
    std::unordered_set<std::int64_t> seen;
    for (std::size_t i = 0; i <= last; ++i)
      if (seen.insert(period_of(times[i], step.unit)).second) kept.push_back(i);
  }
  // Position 0 is kept by now, so back() is valid. Of 12 commits with every 5th, 0, 5 and 10 are
  // kept and 11 is added.
  if (kept.back() != last) kept.push_back(last);
  return kept;
}

}  // namespace dirtally
