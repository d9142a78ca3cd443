#include "base/os_error.h"

#include <cerrno>
#include <cstring>

namespace vellora {

std::string os_error_text(int code) {
  char buf[256];
  // GNU strerror_r returns the message pointer (possibly not buf).
  const char* text = strerror_r(code, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace vellora
