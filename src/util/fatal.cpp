/*
 * Sends one line straight to standard error, resuming after short writes, then exits without
 * running destructors or atexit handlers.
 */
#include "util/fatal.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace dirtally {

void fatal_stop(std::string_view message) {
  std::string line(message);
  line += '\n';
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  std::_Exit(101);
}

}  // namespace dirtally
