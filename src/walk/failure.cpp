/*
 * Both record calls build their text and end in record_message, which keeps the first message
 * under a mutex and sets the flag that makes later scan_dir calls return at once.
 */
#include "walk/failure.h"

#include "util/os_error.h"
#include "util/utf8.h"

namespace dirtally::walk {

void WalkFailure::record(std::string_view path, std::string_view problem) {
  record_message("failed to read " + lossy_utf8(path) + ": " + std::string(problem));
}

void WalkFailure::record_read(std::string_view path, int error_number) { record(path, os_error_text(error_number)); }

void WalkFailure::record_message(std::string message) {
  std::lock_guard lock(mutex_);
  if (!message_) message_ = std::move(message);
  stop_.store(true, std::memory_order_relaxed);
}

}  // namespace dirtally::walk
