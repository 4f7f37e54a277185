#pragma once
// The first failure of a parallel walk, which ends it; later ones are not
// reported.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace dirtally::walk {

class WalkFailure {
 public:
  // "failed to read {path}: {problem}", with the path as the reports spell it.
  void record(std::string_view path, std::string_view problem);
  // The same with the system's text for an error number.
  void record_read(std::string_view path, int error_number);
  // A message of its own.
  void record_message(std::string message);
  bool stopped() const { return stop_.load(std::memory_order_relaxed); }
  // The message, once the walk is over.
  std::optional<std::string> take() { return std::move(message_); }

 private:
  std::mutex mutex_;
  std::optional<std::string> message_;
  std::atomic<bool> stop_{false};
};

}  // namespace dirtally::walk
