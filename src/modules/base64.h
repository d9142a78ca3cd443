#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#include <optional>
#include <string>
#include <string_view>

namespace vellora {

std::string base64_encode(std::string_view bytes);

// Strict decoding: the length is a multiple of four, padding is present and canonical, no white
// space or other characters, and the bits left over in the last character are zero. Anything
// else is refused (no value).
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vellora
