#include "modules/gzip_large.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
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
constexpr std::size_t kMaxStep = std::numeric_limits<std::uint32_t>::max();

std::string too_large(std::size_t max_output) {
  return "decompressed data exceeds " + std::to_string(max_output) + " bytes";
}

std::string isal_message(int code) {
  switch (code) {
    case ISAL_INVALID_WRAPPER: return "incorrect header check";
    case ISAL_UNSUPPORTED_METHOD: return "unknown compression method";
    case ISAL_INVALID_BLOCK: return "invalid block type";
    case ISAL_INVALID_SYMBOL: return "invalid code";
    case ISAL_INVALID_LOOKBACK: return "invalid distance too far back";
    case ISAL_INCORRECT_CHECKSUM: return "incorrect data check";
    default: return "invalid compressed data";
  }
}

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

// Whether the input at `at` can start a gzip member, as far as it goes: the inflater waits for a
// whole header before it judges one, zlib judges each byte as it comes.
std::optional<std::string> member_start_problem(std::string_view compressed, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(compressed[at + k]); };
  const std::size_t left = compressed.size() - at;
  if ((left > 0 && byte(0) != 0x1f) || (left > 1 && byte(1) != 0x8b)) return "incorrect header check";
  if (left > 2 && byte(2) != 8) return "unknown compression method";
  return std::nullopt;
}

// The inflating thread's work: every member, into the buffers of `pieces`.
Status inflate_all(std::string_view compressed, std::size_t max_output, Pieces& pieces) {
  if (compressed.empty()) return err("empty input, expected a gzip stream");
  if (auto problem = member_start_problem(compressed, 0)) return err(*problem);
  inflate_state state;
  isal_inflate_init(&state);
  state.crc_flag = ISAL_GZIP;
  std::size_t fed = 0, total = 0;
  while (true) {
    auto buffer = pieces.empty_buffer();
    if (!buffer) return ok_status();  // the reader stopped
    std::size_t filled = 0;
    bool done = false;
    std::optional<std::string> failure;
    while (filled < buffer->size()) {
      if (state.avail_in == 0 && fed < compressed.size()) {
        const std::size_t step = std::min(kMaxStep, compressed.size() - fed);
        state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(compressed.data() + fed));
        state.avail_in = static_cast<std::uint32_t>(step);
        fed += step;
      }
      state.next_out = reinterpret_cast<std::uint8_t*>(buffer->data() + filled);
      state.avail_out = static_cast<std::uint32_t>(std::min(kMaxStep, buffer->size() - filled));
      const std::uint32_t room = state.avail_out;
      const int code = isal_inflate(&state);
      const std::size_t produced = room - state.avail_out;
      filled += produced;
      total += produced;
      if (total > max_output) {
        failure = too_large(max_output);
        break;
      }
      if (code < 0) {
        failure = isal_message(code);
        break;
      }
      const bool input_done = state.avail_in == 0 && fed == compressed.size();
      if (state.block_state == ISAL_BLOCK_FINISH) {
        if (input_done) {
          done = true;
          break;
        }
        // Another member follows (as `cat a.gz b.gz` makes); anything else fails its header check.
        const std::size_t next = fed - state.avail_in;
        if (auto problem = member_start_problem(compressed, next)) {
          failure = *problem;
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
        failure = "unexpected end of stream";
        break;
      }
    }
    if (filled > 0 && !failure) pieces.send(std::move(*buffer), filled);
    if (failure) return err(*failure);
    if (done) return ok_status();
  }
}

}  // namespace

Status gunzip_large(std::string_view compressed, std::size_t max_output, std::size_t piece_size,
                    const std::function<void(std::string_view piece)>& sink) {
  Pieces pieces(std::clamp<std::size_t>(piece_size, 1, kMaxStep));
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
