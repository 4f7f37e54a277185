#pragma once
// Small file-system helpers shared by the modules: whole reads of small
// files and resolved paths, with plain system calls (no std::filesystem or
// file streams, whose library code would weigh on every run's start-up).
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace dirtally {

// Reads size bytes of fd from offset into buffer, fewer only where the file
// ends; how many, or -1 with errno set.
ssize_t read_at_most(int fd, void* buffer, std::size_t size, std::uint64_t offset);

// Appends what is left of fd to content; false with errno set.
bool read_all(int fd, std::size_t size_hint, std::string& content);

// The whole content of the file at path; the errno on failure.
std::expected<std::string, int> read_whole_file(const std::string& path);

// The path with links, dots and repeated slashes resolved (realpath(3)); the
// errno on failure.
std::expected<std::string, int> real_path(const std::string& path);

}  // namespace dirtally
