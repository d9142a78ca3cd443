#pragma once
// An object of the operating system that the program holds open: a file, a folder, a pipe, an
// event. What it holds is the platform layer's business (a descriptor on Linux, a HANDLE on
// Windows); everyone else only moves it around and lets it close when dropped.
#include <cstdint>
#include <utility>

namespace vellora::platform {

class OsHandle {
 public:
  // Wide enough for a descriptor and for a pointer-sized handle.
  using Native = std::intptr_t;
  static constexpr Native kNone = -1;

  OsHandle() = default;
  explicit OsHandle(Native native) : native_(native) {}
  OsHandle(OsHandle&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
  OsHandle& operator=(OsHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.native_, kNone));
    return *this;
  }
  OsHandle(const OsHandle&) = delete;
  OsHandle& operator=(const OsHandle&) = delete;
  ~OsHandle() { reset(); }

  bool valid() const { return native_ != kNone; }
  // The system's own value, for the platform layer (and for an event loop that watches it).
  Native native() const { return native_; }
  // Closes what is held and takes `native` instead.
  void reset(Native native = kNone);

 private:
  Native native_ = kNone;
};

}  // namespace vellora::platform
