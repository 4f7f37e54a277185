/*
 * Checks newline counting at two levels: the raw kernels against a plain byte loop, and the line
 * count of whole files opened through a directory descriptor. The kernel tests feed the same
 * buffers to each implementation the processor can run. The file tests share a fixture that makes
 * a temporary directory, writes files into it and turns a count into its value or an error number.
 * Error number 0 means the name is not a regular file, which is why a success is reported as -1.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "read/file_lines.h"
#include "read/newline_count.h"
#include "util/os_error.h"

namespace dirtally {
namespace {

using Kernel = std::uint64_t (*)(const char*, std::size_t);

// Every way of counting this build has on this processor.
std::vector<std::pair<std::string, Kernel>> kernels() {
  std::vector<std::pair<std::string, Kernel>> all{{"scalar", detail::count_newlines_scalar},
                                                  {"dispatch", count_newlines}};
#if defined(__x86_64__)
  // SSE2 is part of the x86-64 baseline and needs no check, while an AVX2 kernel would die of an
  // illegal instruction on a processor without it.
  all.emplace_back("sse2", detail::count_newlines_sse2);
  if (detail::cpu_has_avx2()) all.emplace_back("avx2", detail::count_newlines_avx2);
#endif
  return all;
}

std::uint64_t reference_count(const char* data, std::size_t size) {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < size; ++i)
    if (static_cast<unsigned char>(data[i]) == 0x0A) ++count;
  return count;
}

// Lengths around the vector widths, the four-vector steps and the 255-step
// flushes of both vector paths.
const std::size_t EDGE_LENGTHS[] = {16319, 16320, 16321, 16383, 16384, 32639, 32640, 32641, 32767, 65280, 65536, 70000};

TEST(CountNewlines, MatchesAPlainLoopAtAnyLengthAndAlignment) {
  std::mt19937_64 random(7);
  // Line feeds dense enough to fill the 8-bit lanes, next to bytes that
  // differ from 0x0A in one bit or only in the sign bit.
  const unsigned char alphabet[] = {0x0A, 0x0A, 0x0A, 0x0B, 0x08, 0x8A, 0x00, 0xFF, 'a', '\r'};
  // The 64 spare bytes make room for the shifted starts: the longest length, 70000, at offset 63
  // ends at byte 70063 of 70064.
  std::vector<char> data(70000 + 64);
  for (auto& c : data) c = static_cast<char>(alphabet[random() % sizeof alphabet]);

  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), std::begin(EDGE_LENGTHS), std::end(EDGE_LENGTHS));
  for (const auto& [name, kernel] : kernels()) {
    SCOPED_TRACE(name);
    for (std::size_t offset = 0; offset < 64; ++offset)
      for (std::size_t n : lengths)
        ASSERT_EQ(kernel(data.data() + offset, n), reference_count(data.data() + offset, n))
            << "offset " << offset << ", length " << n;
  }
}

// With nothing but line feeds a lane grows by one at each step, and 8 bits hold at most 255. Steps
// of four 16-byte vectors reach that after 255 * 64 = 16320 bytes, steps of four 32-byte vectors
// after 255 * 128 = 32640, so lengths just past these reveal a flush that comes too late.
TEST(CountNewlines, OnlyLineFeedsDoNotOverflowTheLanes) {
  const std::vector<char> data(100000, '\n');
  for (const auto& [name, kernel] : kernels()) {
    SCOPED_TRACE(name);
    for (std::size_t n : EDGE_LENGTHS) EXPECT_EQ(kernel(data.data(), n), n);
    EXPECT_EQ(kernel(data.data(), data.size()), data.size());
  }
}

// A directory of fixture files under /tmp that any user can search.
class FileLines : public ::testing::Test {
 protected:
  void SetUp() override {
    char base[] = "/tmp/dirtally-lines-XXXXXX";
    ASSERT_TRUE(mkdtemp(base));
    root_ = base;
    // mkdtemp creates the directory with mode 0700. Without this the child that becomes nobody
    // would get EACCES from the directory and never reach the file's own mode.
    ASSERT_EQ(::chmod(base, 0755), 0);
    dir_fd_ = ::open(base, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_fd_, 0);
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed part way, so the descriptor may still be -1.
    if (dir_fd_ >= 0) ::close(dir_fd_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  void write(const std::string& name, const std::string& content, mode_t mode = 0644) {
    int fd = ::openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
  }

  std::expected<std::uint64_t, LineError> count(const std::string& name, bool follow = false,
                                                std::size_t buffer_size = 256 * 1024) {
    std::vector<char> buffer(buffer_size);
    return count_file_lines(dir_fd_, name.c_str(), follow, buffer);
  }

  // The error number of a failed count, or -1 when it did not fail.
  int error_of(const std::string& name, bool follow = false, std::size_t buffer_size = 256 * 1024) {
    auto lines = count(name, follow, buffer_size);
    return lines ? -1 : lines.error().error_number;
  }

  std::string root_;
  int dir_fd_ = -1;
};

std::string repeat(const std::string& piece, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += piece;
  return all;
}

TEST_F(FileLines, CountsLineFeedsPlusAnUnfinishedLastLine) {
  const std::string x63(63, 'x'), x64(64, 'x');
  const std::pair<std::string, std::uint64_t> cases[] = {
      {"", 0},
      {"a", 1},
      {"a\n", 1},
      {"a\nb", 2},
      {"\n", 1},
      {"\n\n", 2},
      {"a\r\nb\r\n", 2},
      {"a\rb\r", 1},  // a lone carriage return ends no line
      {"\r", 1},
      {"\xE2\x80\xA8x\xC2\x85", 1},  // Unicode line and next-line separators neither
      {std::string("\0\xFF\n\x0B\x0C\x8A\0", 7), 2},
      {x63 + "\n", 1},  // the line feed ends the first 64-byte chunk
      {x64 + "\n", 1},  // ... starts the second
      {x63 + "\ny", 2},
      {repeat(x63 + "\n", 10), 10},                 // every chunk ends on a line feed
      {repeat("0123456789\n", 100) + "tail", 101},  // many chunks, no final line feed
      {std::string(262143, 'a') + "\n", 1},         // exactly one 256 KiB buffer
      {repeat(std::string(99, 'x') + "\n", 3000), 3000},
      {repeat(std::string(99, 'x') + "\n", 3000) + "end", 3001},
      {std::string(300000, '\0'), 1},
  };
  // A one-byte buffer splits a file between any two bytes, so whether the last line is finished
  // has to be carried from read to read. For "a\nb" that means one line feed and a last byte that
  // is not one, hence 2.
  for (std::size_t buffer_size : {std::size_t{1}, std::size_t{64}, std::size_t{256 * 1024}}) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const auto& [content, expected] = cases[i];
      SCOPED_TRACE("case " + std::to_string(i) + ", buffer " + std::to_string(buffer_size));
      const std::string name = "case" + std::to_string(i);
      write(name, content);
      auto lines = count(name, false, buffer_size);
      ASSERT_TRUE(lines) << line_error_text(lines.error());
      EXPECT_EQ(*lines, expected);
    }
  }
}

TEST_F(FileLines, SparseGigabyteWithABoundedBuffer) {
  int fd = ::openat(dir_fd_, "sparse", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // Extends the file without writing data, and the hole reads as zero bytes. With no line feed in
  // 1 GiB the whole file is one unfinished line.
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
  ::close(fd);
  auto lines = count("sparse");
  ASSERT_TRUE(lines) << line_error_text(lines.error());
  EXPECT_EQ(*lines, 1u);
}

TEST_F(FileLines, WhatIsNotARegularFileFailsWithoutBlocking) {
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a blocking
  // open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifoat(dir_fd_, "fifo", 0644), 0);
  EXPECT_EQ(error_of("fifo"), 0);
  EXPECT_EQ(error_of("fifo", true), 0);
  ASSERT_EQ(::mkdirat(dir_fd_, "dir", 0755), 0);
  EXPECT_EQ(error_of("dir"), 0);
  // Devices that read empty and that never end.
  EXPECT_EQ(error_of("/dev/null"), 0);
  EXPECT_EQ(error_of("/dev/zero"), 0);
  EXPECT_EQ(error_of("/dev/zero", false, 64), 0);
}

TEST_F(FileLines, SymbolicLinksAreFollowedOnlyWhenAsked) {
  write("target", "a\nb");
  ASSERT_EQ(::symlinkat("target", dir_fd_, "link"), 0);
  ASSERT_EQ(::symlinkat("missing", dir_fd_, "dangling"), 0);
  // ELOOP is what open gives for a final symbolic link under O_NOFOLLOW, whether or not the target
  // exists. The dangling link gives ENOENT once it is followed.
  EXPECT_EQ(error_of("link"), ELOOP);
  EXPECT_EQ(count("link", true), 2u);
  EXPECT_EQ(error_of("dangling"), ELOOP);
  EXPECT_EQ(error_of("dangling", true), ENOENT);
}

TEST_F(FileLines, OtherFailuresCarryTheirErrorNumber) {
  EXPECT_EQ(error_of("missing"), ENOENT);
  write("file", "x\n");
  EXPECT_EQ(error_of("file/below"), ENOTDIR);
  // A read into an empty buffer returns 0, just like the end of a file, so this size has to be
  // refused rather than give a count.
  EXPECT_EQ(error_of("file", false, 0), EINVAL);
}

// Root reads anything, so the check runs in a child that has become nobody.
TEST_F(FileLines, UnreadableFileGivesEacces) {
  write("secret", "x\n", 0600);
  if (::geteuid() != 0) {
    EXPECT_EQ(error_of("secret"), EACCES);
    return;
  }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    constexpr uid_t NOBODY = 65534;
    // Groups go before the user id, because after setuid the process may no longer change them.
    // The child leaves through _exit so that it never returns to the test framework, whose
    // TearDown would delete the directory the parent still uses. Status 2 means the switch failed,
    // 1 a wrong result and 0 the expected EACCES.
    if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(2);
    char buffer[64];
    auto lines = count_file_lines(dir_fd_, "secret", false, buffer);
    ::_exit(!lines && lines.error().error_number == EACCES ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot become nobody here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child could read the file or failed otherwise";
}

TEST(LineErrorText, NamesTheFailure) {
  EXPECT_EQ(line_error_text(LineError{0}), "not a regular file");
  EXPECT_EQ(line_error_text(LineError{ENOENT}), os_error_text(ENOENT));
}

}  // namespace
}  // namespace dirtally
