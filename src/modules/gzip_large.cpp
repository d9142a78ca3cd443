#include "modules/gzip_large.h"

#include "modules/gzip.h"
#include "modules/gzip_codes.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <atomic>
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

// Whether a gzip member starts at `at` whose header the fast inflater reads as zlib does: a whole
// header with the right marks and method, no reserved flag (which zlib refuses and the fast
// inflater ignores) and no header checksum (which zlib checks in words of its own).
bool plain_member_start(std::string_view compressed, std::size_t at) {
  constexpr std::size_t kHeaderSize = 10;
  constexpr unsigned char kReservedFlags = 0xe0, kHeaderChecksum = 0x02;
  if (compressed.size() - at < kHeaderSize) return false;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(compressed[at + k]); };
  return byte(0) == 0x1f && byte(1) == 0x8b && byte(2) == 8 && (byte(3) & (kReservedFlags | kHeaderChecksum)) == 0;
}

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

// The inflating thread's work: every member, into the buffers of `pieces`. `by_zlib` tells that
// zlib took over and its verdict is the answer.
Status inflate_all(std::string_view compressed, std::size_t max_output, Pieces& pieces, bool& by_zlib) {
  if (!plain_member_start(compressed, 0)) {
    by_zlib = true;
    return inflate_by_reference(compressed, max_output, 0, pieces);
  }
  inflate_state state;
  isal_inflate_init(&state);
  state.crc_flag = ISAL_GZIP;
  std::size_t fed = 0, total = 0, delivered = 0;
  while (true) {
    auto buffer = pieces.empty_buffer();
    if (!buffer) return ok_status();  // the reader stopped
    std::size_t filled = 0;
    bool done = false, failed = false;
    while (filled < buffer->size()) {
      if (state.avail_in == 0 && fed < compressed.size()) {
        const std::size_t step = std::min(kMaxIsalStep, compressed.size() - fed);
        state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(compressed.data() + fed));
        state.avail_in = static_cast<std::uint32_t>(step);
        fed += step;
      }
      state.next_out = reinterpret_cast<std::uint8_t*>(buffer->data() + filled);
      state.avail_out = static_cast<std::uint32_t>(std::min(kMaxIsalStep, buffer->size() - filled));
      const std::uint32_t room = state.avail_out;
      const int code = isal_inflate(&state);
      const std::size_t produced = room - state.avail_out;
      filled += produced;
      total += produced;
      if (total > max_output || code < 0) {
        failed = true;
        break;
      }
      const bool input_done = state.avail_in == 0 && fed == compressed.size();
      if (state.block_state == ISAL_BLOCK_FINISH) {
        if (input_done) {
          done = true;
          break;
        }
        // Trailing bytes that start no member end the stream (gzip.h); another member (as
        // `cat a.gz b.gz` makes) is read here when its header is plain, else zlib judges it.
        if (!member_follows(compressed, fed - state.avail_in)) {
          done = true;
          break;
        }
        if (!plain_member_start(compressed, fed - state.avail_in)) {
          failed = true;
          break;
        }
        std::uint8_t* const next_in = state.next_in;
        const std::uint32_t avail_in = state.avail_in;
        isal_inflate_reset(&state);
        state.crc_flag = ISAL_GZIP;
        state.next_in = next_in;
        state.avail_in = avail_in;
        continue;
      }
      if (input_done && produced == 0) {
        failed = true;
        break;
      }
    }
    if (failed) {
      by_zlib = true;
      return inflate_by_reference(compressed, max_output, delivered, pieces);
    }
    if (filled > 0) pieces.send(std::move(*buffer), filled);
    delivered += filled;
    if (done) return ok_status();
  }
}

}  // namespace

Status gunzip_large(std::string_view compressed, std::size_t max_output, std::size_t piece_size,
                    const std::function<void(std::string_view piece)>& sink) {
  Pieces pieces(std::clamp<std::size_t>(piece_size, 1, kMaxIsalStep));
  std::optional<Status> status;
  std::exception_ptr failure;
  bool by_zlib = false;  // zlib read (part of) the stream and gave its verdict
  std::thread inflater([&] {
    try {
      status = inflate_all(compressed, max_output, pieces, by_zlib);
    } catch (...) {
      failure = std::current_exception();
    }
    pieces.close();
  });
  // The fast inflater does not check code sets as zlib does: a third thread walks the blocks
  // meanwhile, and where it finds what zlib might refuse, zlib gives the verdict.
  std::atomic<bool> stop_checking = false;
  bool codes_accepted = false;
  std::thread checker([&] { codes_accepted = zlib_accepts_codes(compressed, stop_checking); });
  try {
    while (pieces.read(sink)) {
    }
  } catch (...) {
    pieces.stop();
    stop_checking = true;
    inflater.join();
    checker.join();
    throw;
  }
  inflater.join();
  if (failure || !*status || by_zlib) stop_checking = true;  // zlib's verdict is in already
  checker.join();
  if (failure) std::rethrow_exception(failure);
  if (*status && !by_zlib && !codes_accepted)
    return gunzip_pieces(compressed, max_output, std::size_t{1} << 18, [](std::string_view) {});
  return std::move(*status);
}

}  // namespace vellora
