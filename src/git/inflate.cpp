#include "git/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

namespace dirtally {

Inflater::Inflater() : stream_(new z_stream{}) {
  if (inflateInit(stream_) != Z_OK) throw std::bad_alloc();
}

Inflater::~Inflater() {
  inflateEnd(stream_);
  delete stream_;
}

void Inflater::start(const std::uint8_t* in, std::size_t size) {
  inflateReset(stream_);
  stream_->next_in = nullptr;
  stream_->avail_in = 0;
  rest_ = in;
  rest_size_ = size;
  ended_ = false;
}

// zlib counts its input in 32 bits; a pack may be larger.
void Inflater::top_up() {
  if (stream_->avail_in > 0 || rest_size_ == 0) return;
  const std::size_t n = std::min<std::size_t>(rest_size_, UINT_MAX);
  stream_->next_in = const_cast<Bytef*>(rest_);
  stream_->avail_in = static_cast<uInt>(n);
  rest_ += n;
  rest_size_ -= n;
}

std::expected<std::size_t, std::string> Inflater::fill(char* out, std::size_t n) {
  std::size_t produced = 0;
  while (produced < n && !ended_) {
    top_up();
    const uInt room = static_cast<uInt>(std::min<std::size_t>(n - produced, UINT_MAX));
    stream_->next_out = reinterpret_cast<Bytef*>(out + produced);
    stream_->avail_out = room;
    const uInt had_in = stream_->avail_in;
    // Z_FINISH: a stream that ends within the room is inflated straight
    // into it, without keeping a copy of its last 32 KiB as the window. One
    // that does not goes on as with Z_NO_FLUSH, and says Z_BUF_ERROR.
    const int status = inflate(stream_, Z_FINISH);
    const std::size_t got = room - stream_->avail_out;
    produced += got;
    if (status == Z_STREAM_END) {
      ended_ = true;
    } else if (status == Z_OK || status == Z_BUF_ERROR) {
      if (got == 0 && had_in == stream_->avail_in) {
        // No progress with room left for output: only the input can be short.
        if (stream_->avail_in == 0 && rest_size_ == 0) return std::unexpected("truncated");
        return std::unexpected("garbled zlib data");
      }
    } else if (status == Z_MEM_ERROR) {
      return std::unexpected("out of memory");
    } else {
      return std::unexpected("garbled zlib data");
    }
  }
  return produced;
}

std::expected<void, std::string> Inflater::finish() {
  char extra;
  auto more = fill(&extra, 1);
  if (!more) return std::unexpected(std::move(more.error()));
  if (*more != 0) return std::unexpected("size mismatch");
  return {};
}

}  // namespace dirtally
