#pragma once
// A whole file mapped read-only, for git's pack and pack index files: many
// threads may read one mapping at once, with no lock and no system call.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace dirtally {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  friend std::expected<MappedFile, int> map_file(const std::string& path);
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// The file at path mapped whole; the errno on failure. An empty file maps to
// no bytes.
std::expected<MappedFile, int> map_file(const std::string& path);

}  // namespace dirtally
