#pragma once
// The system's error texts: the technical form every message used to carry, and the words a person
// reads instead. An error the system gave keeps its number (Error::os_code), so that whoever puts
// it in front of the person can say what happened in words.
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace vellora {

// The system's text for an error code, as logs and technical messages show it:
// "No such file or directory (os error 2)".
std::string os_error_text(int code);
inline std::string os_error_text(const std::error_code& ec) { return os_error_text(ec.value()); }
// The text for the current errno.
std::string last_os_error_text();

// The error `code`, its message the system's text and its number kept.
Error os_error(int code);
// The same for the current errno.
Error last_os_error();

// What the error `code` means, in words for the person, as a clause that follows a colon
// ("the disk is full", "permission denied"); an error without words of ours gets the system's own
// text, lower-cased, without its number.
std::string plain_os_reason(int code);
// The reason of `error` in those words: plain_os_reason of its number, or its message when the
// system did not give it.
std::string plain_reason(const Error& error);

// The error number whose system text is `text` ("No space left on device"), as another program
// of this machine prints it (perror, strerror); none for any other text.
std::optional<int> os_code_of_text(std::string_view text);

}  // namespace vellora
