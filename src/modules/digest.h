#pragma once
// SHA-256 digests, to recognise contents later without keeping them: a digest names its input,
// and two inputs that differ in any byte give different ones.
#include <string>
#include <string_view>
#include <vector>

namespace vellora {

// The SHA-256 of a sequence of byte strings, as 64 lower-case hexadecimal digits. Each string is
// framed by its length, so that the sequences ("ab", "c") and ("a", "bc") differ.
std::string sha256_hex_of_parts(const std::vector<std::string_view>& parts);

}  // namespace vellora
