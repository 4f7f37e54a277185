#pragma once
// zlib inflation of git's objects, one stream at a time, in bounded time: a
// truncated or garbled stream is an error, never a loop. An Inflater keeps
// its zlib state from one stream to the next; it belongs to one thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

struct z_stream_s;

namespace dirtally {

class Inflater {
 public:
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Starts a new stream over in[0, size): the stream may end before it.
  void start(const std::uint8_t* in, std::size_t size);
  // Inflates into out[0, n); the number of bytes written is less than n only
  // where the stream ended. Failures: "truncated", "garbled zlib data",
  // "out of memory".
  std::expected<std::size_t, std::string> fill(char* out, std::size_t n);
  // After the expected number of bytes: whether the stream ends there.
  // Failures as fill's, and "size mismatch" when it holds more.
  std::expected<void, std::string> finish();
  bool ended() const { return ended_; }

 private:
  void top_up();
  z_stream_s* stream_;
  const std::uint8_t* rest_ = nullptr;  // input not yet given to zlib
  std::size_t rest_size_ = 0;
  bool ended_ = false;
};

}  // namespace dirtally
