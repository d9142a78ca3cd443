#include "modules/gzip_large.h"

#include "modules/gzip.h"
#include "modules/gzip_headers.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vellora {
namespace {

// Buffers that go round between the two threads: enough for the inflater to run ahead while a
// piece is being read.
constexpr std::size_t kBuffers = 4;
// ISA-L counts input in 32 bits; larger inputs are fed in steps.
constexpr std::size_t kMaxIsalStep = std::numeric_limits<std::uint32_t>::max();
// Each block read alone costs a fixed amount besides its data (the 32 KiB it may refer back to are
// handed over anew): a stream of many tiny blocks, which compressors do not write but a crafted
// file may hold, is left to zlib, whose cost does not grow with the number of blocks. Compressors
// write blocks of kilobytes.
constexpr std::size_t kFreeBlocks = 64;
constexpr std::size_t kInputPerBlock = 512;

// Filled buffers on their way from the inflating thread to the reading one, and empty ones on
// their way back.
class Pieces {
 public:
  explicit Pieces(std::size_t size) {
    for (std::size_t i = 0; i < kBuffers; ++i) empty_.emplace_back(size, '\0');
  }

  // Inflating side: an empty buffer, or nothing once the reading side has stopped.
  std::optional<std::string> empty_buffer() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !empty_.empty() || stopped_; });
    if (stopped_) return std::nullopt;
    std::string buffer = std::move(empty_.back());
    empty_.pop_back();
    return buffer;
  }
  void send(std::string buffer, std::size_t filled) {
    std::lock_guard lock(mutex_);
    full_.push_back(Full{std::move(buffer), filled});
    changed_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  // Reading side: hands the next piece to `use`; false once everything sent has been read.
  bool read(const std::function<void(std::string_view)>& use) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !full_.empty() || closed_; });
    if (full_.empty()) return false;
    Full piece = std::move(full_.front());
    full_.pop_front();
    lock.unlock();
    use(std::string_view(piece.buffer.data(), piece.filled));
    lock.lock();
    empty_.push_back(std::move(piece.buffer));
    changed_.notify_all();
    return true;
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  struct Full {
    std::string buffer;
    std::size_t filled;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> empty_;
  std::deque<Full> full_;
  bool closed_ = false, stopped_ = false;
};

// zlib decides whenever the fast inflater fails or meets a header it would not judge as zlib
// does: the stream is inflated again by zlib (gzip.h), which gives its verdict in its own words,
// and its output from byte `delivered` on (what the fast inflater had not handed over yet) goes
// into the buffers of `pieces`.
Status inflate_by_reference(std::string_view compressed, std::size_t max_output, std::size_t delivered,
                            Pieces& pieces) {
  std::optional<std::string> buffer;
  std::size_t filled = 0, skipped = 0;
  bool reader_stopped = false;
  auto status = gunzip_pieces(compressed, max_output, std::size_t{1} << 18, [&](std::string_view piece) {
    const std::size_t skip = std::min(piece.size(), delivered - skipped);
    skipped += skip;
    piece.remove_prefix(skip);
    while (!piece.empty() && !reader_stopped) {
      if (!buffer) {
        buffer = pieces.empty_buffer();
        filled = 0;
        if (!buffer) {
          reader_stopped = true;
          break;
        }
      }
      const std::size_t step = std::min(piece.size(), buffer->size() - filled);
      std::copy_n(piece.data(), step, buffer->data() + filled);
      filled += step;
      piece.remove_prefix(step);
      if (filled == buffer->size()) {
        pieces.send(std::move(*buffer), filled);
        buffer.reset();
      }
    }
  });
  if (reader_stopped) return ok_status();
  if (buffer && filled > 0 && status) pieces.send(std::move(*buffer), filled);
  return status;
}

// The last 32 KiB of a member's output, as far as it goes: what the next block may refer back to.
class Window {
 public:
  static constexpr std::size_t kSize = std::size_t{1} << 15;

  void clear() { size_ = end_ = 0; }
  void add(const char* data, std::size_t n) {
    if (n >= kSize) {
      std::copy_n(data + n - kSize, kSize, ring_.begin());
      end_ = 0;
      size_ = kSize;
      return;
    }
    const std::size_t first = std::min(n, kSize - end_);
    std::copy_n(data, first, ring_.begin() + static_cast<std::ptrdiff_t>(end_));
    std::copy_n(data + first, n - first, ring_.begin());
    end_ = (end_ + n) % kSize;
    size_ = std::min(kSize, size_ + n);
  }
  // The window in order, in one piece (valid until the next change).
  std::string_view view() {
    if (size_ < kSize || end_ == 0) return std::string_view(ring_.data(), size_);
    std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(end_), kSize - end_, in_order_.begin());
    std::copy_n(ring_.begin(), end_, in_order_.begin() + static_cast<std::ptrdiff_t>(kSize - end_));
    return std::string_view(in_order_.data(), kSize);
  }

 private:
  std::array<char, kSize> ring_{}, in_order_{};
  std::size_t size_ = 0, end_ = 0;  // end_: where the next byte goes in ring_
};

std::uint32_t little_endian_32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
  return value;
}

// The inflating thread's work: every member, into the buffers of `pieces`, block by block. Each
// block's header is judged first (gzip_headers.h); the fast inflater then reads that one block as
// the last of a raw deflate stream whose earlier output is the member's last 32 KiB, so it stops
// where the block ends and the next header is found there. Checksum and length are checked here.
// Wherever anything may not be as zlib reads it, zlib takes over and its verdict is the answer.
// More output than `max_output` is the answer as soon as it comes: all of it was read by zlib's
// rules, so zlib would come to the same limit (a stream that understates its size costs one
// inflating up to the limit, not two).
Status inflate_all(std::string_view compressed, std::size_t max_output, Pieces& pieces) {
  std::optional<std::string> buffer;
  std::size_t filled = 0, total = 0, delivered = 0;
  const auto zlib_decides = [&] { return inflate_by_reference(compressed, max_output, delivered, pieces); };
  auto* const input = reinterpret_cast<std::uint8_t*>(const_cast<char*>(compressed.data()));
  const std::size_t size = compressed.size();
  Window window;
  inflate_state state;
  std::size_t blocks = 0;
  for (std::size_t member = 0;;) {
    const auto data = plain_member_data(compressed, member);
    if (!data) return zlib_decides();
    std::uint64_t bit = std::uint64_t{*data} * 8;
    std::uint32_t crc = 0;
    std::uint64_t member_size = 0;
    window.clear();
    for (bool last = false; !last;) {
      if (++blocks > kFreeBlocks && (blocks - kFreeBlocks) * kInputPerBlock > bit / 8) return zlib_decides();
      const auto header = zlib_accepts_block_header(compressed, bit);
      if (!header) return zlib_decides();
      last = header->final;
      isal_inflate_init(&state);
      state.crc_flag = ISAL_DEFLATE;
      // What the block may refer back to: the member's output so far, its last 32 KiB (straight
      // from the buffer when it holds them all, never an earlier member's output).
      const bool in_buffer = buffer && filled >= Window::kSize && member_size >= Window::kSize;
      const auto earlier = in_buffer ? std::string_view(buffer->data() + filled - Window::kSize, Window::kSize) : window.view();
      if (!earlier.empty() &&
          isal_inflate_set_dict(&state, reinterpret_cast<std::uint8_t*>(const_cast<char*>(earlier.data())),
                                static_cast<std::uint32_t>(earlier.size())) != COMP_OK)
        return zlib_decides();
      // The block starts inside byte `bit / 8`: its bits from there, the first (the last-block
      // mark) set.
      const std::size_t byte = bit / 8;
      state.read_in = (input[byte] >> (bit % 8)) | 1u;
      state.read_in_length = static_cast<std::int32_t>(8 - bit % 8);
      state.next_in = input + byte + 1;
      state.avail_in = 0;
      while (state.block_state != ISAL_BLOCK_FINISH) {
        if (!buffer) {
          buffer = pieces.empty_buffer();
          filled = 0;
          if (!buffer) return ok_status();  // the reader stopped
        }
        const auto fed = static_cast<std::size_t>(state.next_in - input);
        if (state.avail_in == 0 && fed < size) state.avail_in = static_cast<std::uint32_t>(std::min(kMaxIsalStep, size - fed));
        const std::uint32_t avail_in = state.avail_in;
        char* const out = buffer->data() + filled;
        state.next_out = reinterpret_cast<std::uint8_t*>(out);
        state.avail_out = static_cast<std::uint32_t>(std::min(kMaxIsalStep, buffer->size() - filled));
        const std::uint32_t room = state.avail_out;
        const int code = isal_inflate(&state);
        const std::size_t produced = room - state.avail_out;
        crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(out), produced);
        window.add(out, produced);
        filled += produced;
        total += produced;
        member_size += produced;
        if (total > max_output) return err(output_limit_error(max_output));
        if (code < 0) return zlib_decides();
        if (filled == buffer->size()) {
          pieces.send(std::move(*buffer), filled);
          buffer.reset();
          delivered += filled;
          filled = 0;
        } else if (produced == 0 && state.avail_in == avail_in && state.block_state != ISAL_BLOCK_FINISH) {
          return zlib_decides();  // the input ends inside the block
        }
      }
      bit = std::uint64_t(state.next_in - input) * 8 - static_cast<std::uint64_t>(state.read_in_length);
    }
    const std::size_t trailer = static_cast<std::size_t>((bit + 7) / 8);
    if (trailer > size || size - trailer < 8 || little_endian_32(compressed, trailer) != crc ||
        little_endian_32(compressed, trailer + 4) != static_cast<std::uint32_t>(member_size))
      return zlib_decides();
    // Trailing bytes that start no member end the stream (gzip.h); another member (as `cat a.gz
    // b.gz` makes) is read in turn.
    member = trailer + 8;
    if (!member_follows(compressed, member)) break;
  }
  if (buffer && filled > 0) pieces.send(std::move(*buffer), filled);
  return ok_status();
}

}  // namespace

Status gunzip_large(std::string_view compressed, std::size_t max_output, std::size_t piece_size,
                    const std::function<void(std::string_view piece)>& sink) {
  Pieces pieces(std::clamp<std::size_t>(piece_size, 1, kMaxIsalStep));
  std::optional<Status> status;
  std::exception_ptr failure;
  std::thread inflater([&] {
    try {
      status = inflate_all(compressed, max_output, pieces);
    } catch (...) {
      failure = std::current_exception();
    }
    pieces.close();
  });
  try {
    while (pieces.read(sink)) {
    }
  } catch (...) {
    pieces.stop();
    inflater.join();
    throw;
  }
  inflater.join();
  if (failure) std::rethrow_exception(failure);
  return std::move(*status);
}

}  // namespace vellora
