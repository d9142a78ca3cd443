#include "base/os_error.h"

#include <cerrno>
#include <cstring>

namespace vellora {

namespace {

std::string system_text(int code) {
  char buf[256];
  // GNU strerror_r returns the message pointer (possibly not buf).
  return strerror_r(code, buf, sizeof buf);
}

}  // namespace

std::string os_error_text(int code) { return system_text(code) + " (os error " + std::to_string(code) + ")"; }

std::string last_os_error_text() { return os_error_text(errno); }

Error os_error(int code) { return Error{os_error_text(code), code}; }

Error last_os_error() { return os_error(errno); }

std::string plain_os_reason(int code) {
  switch (code) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EROFS: return "the disk it is on is read-only, so nothing can be written there";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOENT: return "it does not exist";
    case EEXIST: return "it already exists";
    case EISDIR: return "it is a folder";
    case ENOTDIR: return "a file stands where a folder should be";
    case ENOTEMPTY: return "the folder is not empty";
    case ENAMETOOLONG: return "its name is too long";
    case ELOOP: return "its path leads through a symbolic link that cannot be followed";
    case EIO: return "the disk could not read or write it";
    case EFBIG: return "it is too large for its disk";
    case EBUSY:
    case ETXTBSY: return "it is in use";
    case EMFILE:
    case ENFILE: return "too many files are open";
    case ENOMEM: return "the system is out of memory";
    default: break;
  }
  std::string text = system_text(code);
  // "Input/output error" reads on after a colon as "input/output error"; a capital that is not
  // the first letter of a word of its own ("I/O") stays.
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string plain_reason(const Error& error) {
  return error.os_code != 0 ? plain_os_reason(error.os_code) : error.message;
}

std::optional<int> os_code_of_text(std::string_view text) {
  // The system's numbers run from 1 to a little over 130; past them it says "Unknown error".
  constexpr int kLastCode = 200;
  if (text.empty() || text.starts_with("Unknown error")) return std::nullopt;
  for (int code = 1; code <= kLastCode; ++code)
    if (system_text(code) == text) return code;
  return std::nullopt;
}

}  // namespace vellora
