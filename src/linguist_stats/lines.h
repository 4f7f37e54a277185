#pragma once
// The content as Linguist's generated-file rules see it: data.split("\n", -1),
// so a final '\n' leaves an empty last element and empty data has none. Only
// the first lines and the last two are found when the view is made; the
// count of all lines only when a rule asks for it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace dirtally::linguist_stats {

class Lines {
 public:
  // The rules look no further than L[39].
  static constexpr std::size_t KEPT = 40;

  // keep: how many first lines the caller looks at, at most KEPT.
  Lines(std::span<const char> content, std::size_t keep) : data_(content.data(), content.size()) {
    if (data_.empty()) return;
    std::size_t start = 0;
    while (kept_ < std::min(keep, KEPT)) {
      const std::size_t end = std::min(data_.find('\n', start), data_.size());
      first_[kept_++] = data_.substr(start, end - start);
      if (end == data_.size()) {
        all_kept_ = true;
        break;
      }
      start = end + 1;
    }
    const std::size_t last = data_.rfind('\n');
    last_ = last == std::string_view::npos ? data_ : data_.substr(last + 1);
    if (last != std::string_view::npos) {
      const std::size_t before = last == 0 ? std::string_view::npos : data_.rfind('\n', last - 1);
      const std::size_t from = before == std::string_view::npos ? 0 : before + 1;
      second_last_ = data_.substr(from, last - from);
    }
  }

  std::string_view data() const { return data_; }
  bool empty() const { return kept_ == 0; }
  // Whether there are more than k lines, for k below keep: known without a
  // count.
  bool more_than(std::size_t k) const { return kept_ > k; }
  // How many lines there are; counts them all.
  std::size_t size() const {
    if (all_kept_ || kept_ == 0) return kept_;
    return static_cast<std::size_t>(std::ranges::count(data_, '\n')) + 1;
  }
  // L[i], for i below keep and more_than(i).
  std::string_view operator[](std::size_t i) const { return first_[i]; }
  // L[n-1] and L[n-2]; there must be at least one and two lines.
  std::string_view last() const { return last_; }
  std::string_view second_last() const { return second_last_; }
  // L[from..to], inclusive and cut to the lines there are (Ruby's a[from..to]).
  std::span<const std::string_view> range(std::size_t from, std::size_t to) const {
    const std::size_t end = std::min(to + 1, kept_);
    return from < end ? std::span<const std::string_view>(first_).subspan(from, end - from)
                      : std::span<const std::string_view>();
  }

 private:
  std::string_view data_;
  std::size_t kept_ = 0;
  bool all_kept_ = false;  // the data has no more lines than kept
  std::array<std::string_view, KEPT> first_{};
  std::string_view last_, second_last_;
};

}  // namespace dirtally::linguist_stats
