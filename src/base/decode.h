#pragma once
// Decoding of JSON values into the program's records, with the reader's standard complaint texts
// ("invalid type: floating point `2.5`, expected u32", "missing field `x`", ...).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace vellora::decode {

// How a JSON value is named in a complaint: "integer `5`", "string \"a\"", "map", ...
std::string unexpected(const Json& value);

// "invalid type: {unexpected}, expected {expected}"
Error invalid_type(const Json& value, std::string_view expected);
// "invalid value: {unexpected}, expected {expected}"
Error invalid_value(const Json& value, std::string_view expected);
// "invalid length {count}, expected {expected}": a sequence of the wrong length.
Error invalid_length(std::size_t count, std::string_view expected);

Result<std::string> string(const Json& value);
// A string, or null for none.
Result<std::optional<std::string>> optional_string(const Json& value);
Result<bool> boolean(const Json& value);
Result<std::uint16_t> u16(const Json& value);
Result<std::uint32_t> u32(const Json& value);
Result<std::uint64_t> u64(const Json& value);
Result<std::int64_t> i64(const Json& value);
Result<double> f64(const Json& value);
Result<std::vector<std::string>> string_list(const Json& value);

// Reads one field of a record object: absent → `missing field`, present → decoded by `read`.
template <class T, class Read>
Result<T> field(const Json& object, const char* key, Read read) {
  auto it = object.find(key);
  if (it == object.end()) return err(std::string("missing field `") + key + "`");
  return read(*it);
}

// An optional field: absent or null is not given.
template <class T, class Read>
Result<std::optional<T>> optional_field(const Json& object, const char* key, Read read) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<T>{};
  auto value = read(*it);
  if (!value) return std::move(value).take_error();
  return std::optional<T>(std::move(value).value());
}

}  // namespace vellora::decode
