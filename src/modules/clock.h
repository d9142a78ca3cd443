#pragma once
#include <cstdint>
#include <string>

namespace vellora {

// Now as UTC RFC 3339 text with exactly six fractional digits: 2026-01-31T09:05:07.250000Z.
std::string rfc3339_now();
// The same form for a time in microseconds since 1970.
std::string rfc3339_from_micros(std::int64_t micros);
// Milliseconds since 1970.
std::int64_t unix_millis_now();

}  // namespace vellora
