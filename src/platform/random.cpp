// Random bytes on Linux: getrandom(2), which waits only until the generator is first seeded.
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace vellora::platform {

bool fill_random(void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::getrandom(bytes + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vellora::platform
