// --step's sampling of a first-parent chain, given newest first.
#include "revision/history_step.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using dirtally::HistoryStep;
using dirtally::period_of;
using dirtally::sample_history;
using dirtally::StepUnit;
using Kept = std::vector<std::size_t>;

// "2024-01-07T23:59:59" in UTC, as seconds since the epoch.
std::int64_t at(const char* text) {
  std::tm parts{};
  EXPECT_NE(::strptime(text, "%Y-%m-%dT%H:%M:%S", &parts), nullptr) << text;
  return ::timegm(&parts);
}

TEST(HistoryStep, EveryNthFromTheNewestAndTheOldest) {
  for (std::size_t n = 1; n <= 7; ++n) {
    for (std::size_t length = 0; length <= 12; ++length) {
      const std::vector<std::int64_t> times(length, 0);
      Kept expected;
      for (std::size_t i = 0; i < length; ++i)
        if (i % n == 0 || i + 1 == length) expected.push_back(i);
      EXPECT_EQ(sample_history(times, HistoryStep{StepUnit::Commits, n}), expected) << n << " of " << length;
    }
  }
  const std::vector<std::int64_t> one{5};
  EXPECT_EQ(sample_history(one, HistoryStep{StepUnit::Commits, UINT64_MAX}), Kept{0});
  EXPECT_EQ(sample_history(std::vector<std::int64_t>(3, 0), HistoryStep{StepUnit::Commits, UINT64_MAX}), (Kept{0, 2}));
}

// Pairs of times a second apart around the start of a period, and whether
// they fall in one period.
TEST(HistoryStep, PeriodsStartAtMidnightUtcWeeksOnMonday) {
  struct Case {
    StepUnit unit;
    const char* before;
    const char* after;
    bool same;
  };
  const Case cases[] = {
      {StepUnit::Day, "2024-03-01T23:59:59", "2024-03-02T00:00:00", false},
      {StepUnit::Day, "2024-03-01T00:00:00", "2024-03-01T23:59:59", true},
      // 2024-01-07 is a Sunday, 2024-01-08 a Monday.
      {StepUnit::Week, "2024-01-07T23:59:59", "2024-01-08T00:00:00", false},
      {StepUnit::Week, "2024-01-08T00:00:00", "2024-01-14T23:59:59", true},
      // The week of Monday 2024-12-30 runs into 2025.
      {StepUnit::Week, "2024-12-30T00:00:00", "2025-01-05T23:59:59", true},
      {StepUnit::Week, "2025-01-05T23:59:59", "2025-01-06T00:00:00", false},
      // Before the epoch: Monday 1969-12-29 to Sunday 1970-01-04.
      {StepUnit::Week, "1969-12-29T00:00:00", "1970-01-04T23:59:59", true},
      {StepUnit::Week, "1969-12-28T23:59:59", "1969-12-29T00:00:00", false},
      {StepUnit::Month, "2023-12-31T23:59:59", "2024-01-01T00:00:00", false},
      {StepUnit::Month, "2024-02-01T00:00:00", "2024-02-29T23:59:59", true},
      {StepUnit::Month, "2024-02-29T23:59:59", "2024-03-01T00:00:00", false},
      {StepUnit::Month, "2023-01-15T00:00:00", "2024-01-15T00:00:00", false},
      {StepUnit::Year, "2023-12-31T23:59:59", "2024-01-01T00:00:00", false},
      {StepUnit::Year, "2024-01-01T00:00:00", "2024-12-31T23:59:59", true},
      {StepUnit::Year, "1969-12-31T23:59:59", "1970-01-01T00:00:00", false},
  };
  for (const auto& c : cases) {
    const std::int64_t before = period_of(at(c.before), c.unit);
    const std::int64_t after = period_of(at(c.after), c.unit);
    if (c.same) {
      EXPECT_EQ(before, after) << c.before << " " << c.after;
    } else {
      EXPECT_LT(before, after) << c.before << " " << c.after;
    }
    // Sampled newest first, as the chain comes: one commit per period, and
    // both ends.
    const std::vector<std::int64_t> times{at(c.after), at(c.before)};
    EXPECT_EQ(sample_history(times, HistoryStep{c.unit}), (Kept{0, 1})) << c.before << " " << c.after;
    // The second commit shares the newest one's period: left out.
    const std::vector<std::int64_t> three{at(c.after), at(c.after), at(c.before)};
    EXPECT_EQ(sample_history(three, HistoryStep{c.unit}), (Kept{0, 2})) << c.before << " " << c.after;
  }
}

TEST(HistoryStep, TheNewestOfEachPeriodAndDatesThatGoBackwards) {
  // Newest first: two commits in March, three in February, one in January.
  const std::vector<std::int64_t> months{at("2024-03-20T10:00:00"), at("2024-03-02T10:00:00"),
                                         at("2024-02-28T10:00:00"), at("2024-02-10T10:00:00"),
                                         at("2024-02-01T00:00:00"), at("2024-01-31T23:59:59")};
  EXPECT_EQ(sample_history(months, HistoryStep{StepUnit::Month}), (Kept{0, 2, 5}));
  EXPECT_EQ(sample_history(months, HistoryStep{StepUnit::Year}), (Kept{0, 5}));
  EXPECT_EQ(sample_history(months, HistoryStep{StepUnit::Day}), (Kept{0, 1, 2, 3, 4, 5}));
  // 2024-03-02 is a Saturday: the week of Monday 02-26 holds it and 02-28.
  EXPECT_EQ(sample_history(months, HistoryStep{StepUnit::Week}), (Kept{0, 1, 3, 4, 5}));
  // Dates that go backwards along the chain: each commit counts in the
  // period of its own date, and a period met again is not kept again.
  const std::vector<std::int64_t> backwards{at("2024-03-05T00:00:00"), at("2024-01-05T00:00:00"),
                                            at("2024-03-01T00:00:00"), at("2024-02-05T00:00:00"),
                                            at("2024-01-20T00:00:00"), at("2024-04-01T00:00:00")};
  EXPECT_EQ(sample_history(backwards, HistoryStep{StepUnit::Month}), (Kept{0, 1, 3, 5}));
  // The oldest is kept even in a period already met.
  const std::vector<std::int64_t> same{at("2024-03-05T00:00:00"), at("2024-03-04T00:00:00"), at("2024-03-03T00:00:00")};
  EXPECT_EQ(sample_history(same, HistoryStep{StepUnit::Month}), (Kept{0, 2}));
  EXPECT_EQ(sample_history(std::vector<std::int64_t>{1}, HistoryStep{StepUnit::Week}), Kept{0});
  EXPECT_EQ(sample_history(std::vector<std::int64_t>{}, HistoryStep{StepUnit::Week}), Kept{});
}

TEST(HistoryStep, InWords) {
  const std::pair<HistoryStep, const char*> cases[] = {
      {{StepUnit::Commits, 1}, "every commit"},       {{StepUnit::Commits, 2}, "every 2nd commit"},
      {{StepUnit::Commits, 3}, "every 3rd commit"},   {{StepUnit::Commits, 11}, "every 11th commit"},
      {{StepUnit::Commits, 21}, "every 21st commit"}, {{StepUnit::Commits, 112}, "every 112th commit"},
      {{StepUnit::Week}, "one commit a week"},        {{StepUnit::Month}, "one commit a month"},
  };
  for (const auto& [step, text] : cases) EXPECT_EQ(dirtally::step_text(step), text);
}

}  // namespace
