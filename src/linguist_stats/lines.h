#pragma once
// The content as Linguist's generated-file rules see it: data.split("\n", -1),
// so a final '\n' leaves an empty last element and empty data has none. Only
// the first lines and the last two are kept; the rest are found on demand.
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

  explicit Lines(std::span<const char> content) : data_(content.data(), content.size()) {
    if (data_.empty()) return;
    count_ = static_cast<std::size_t>(std::ranges::count(data_, '\n')) + 1;
    std::size_t start = 0;
    while (kept_ < KEPT && kept_ < count_) {
      const std::size_t end = std::min(data_.find('\n', start), data_.size());
      first_[kept_++] = data_.substr(start, end - start);
      start = end + 1;
    }
    const std::size_t last = data_.rfind('\n');
    last_ = last == std::string_view::npos ? data_ : data_.substr(last + 1);
    if (count_ > 1) {
      const std::size_t before = last == 0 ? std::string_view::npos : data_.rfind('\n', last - 1);
      const std::size_t from = before == std::string_view::npos ? 0 : before + 1;
      second_last_ = data_.substr(from, last - from);
    }
  }

  std::size_t size() const { return count_; }
  std::string_view data() const { return data_; }
  // L[i], i < size(), for i < KEPT or one of the last two.
  std::string_view operator[](std::size_t i) const {
    if (i < kept_) return first_[i];
    return i + 1 == count_ ? last_ : second_last_;
  }
  // L[n-1] and L[n-2]; size() must be at least 1 and 2.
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
  std::size_t count_ = 0;
  std::size_t kept_ = 0;
  std::array<std::string_view, KEPT> first_{};
  std::string_view last_, second_last_;
};

}  // namespace dirtally::linguist_stats
