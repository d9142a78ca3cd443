#pragma once
// The system's error texts, in the one form every message uses.
#include <string>
#include <system_error>

namespace vellora {

// The system's text for an error code, as every message shows it: "No such file or directory (os error 2)".
std::string os_error_text(int code);
inline std::string os_error_text(const std::error_code& ec) { return os_error_text(ec.value()); }
// The text for the current errno.
std::string last_os_error_text();

}  // namespace vellora
