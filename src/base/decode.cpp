/*
 * Turns JSON values into typed results, and builds each refusal from two parts: a name for the
 * offending value from unexpected, then the expected text. The scalar readers check the value's
 * kind first. A value of the wrong kind gives invalid_type, and a value of the right kind but out
 * of range gives invalid_value. optional_string and string_list are built on string and pass its
 * error on unchanged. The integer readers accept only JSON integers, while f64 takes any number.
 */
#include "base/decode.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace vellora::decode {
namespace {

// A float as the reader names it: shortest round-trip digits, never an exponent, always a
// decimal point ("2.5", "1000.0").
std::string float_text(double v) {
  char buf[400];
  // Fixed notation without a precision gives the shortest digits that read back as v, so 1000.0
  // comes out as "1000" and gets ".0" below, while 2.5 stays "2.5".
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string text(buf, res.ptr);
  // Infinity and NaN carry no point and must not get one, or "inf" would become "inf.0".
  if (text.find('.') == std::string::npos && text.find("inf") == std::string::npos &&
      text.find("nan") == std::string::npos)
    text += ".0";
  return text;
}

std::string debug_quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[12];
          std::snprintf(hex, sizeof hex, "\\u{%x}", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

// Unsigned values are read as uint64_t so that large ones print in full. The return after the
// switch is reached only for a type value outside the enumeration.
std::string unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: return "unit";
  }
  return "unit";
}

// invalid_type is for a value of the wrong kind; invalid_value is for the right kind with an
// unacceptable value, such as a negative or too large integer below.
Error invalid_type(const Json& value, std::string_view expected) {
  return err("invalid type: " + unexpected(value) + ", expected " + std::string(expected));
}

Error invalid_value(const Json& value, std::string_view expected) {
  return err("invalid value: " + unexpected(value) + ", expected " + std::string(expected));
}

Error invalid_length(std::size_t count, std::string_view expected) {
  return err("invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}

Result<std::string> string(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Result<bool> boolean(const Json& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

namespace {
template <class T>
Result<T> unsigned_number(const Json& value, const char* name) {
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    // T's maximum is promoted to uint64_t for the comparison, so under u64 no unsigned value fails
    // here.
    if (v > std::numeric_limits<T>::max()) return invalid_value(value, name);
    return static_cast<T>(v);
  }
  if (value.is_number_integer()) return invalid_value(value, name);  // negative
  return invalid_type(value, name);
}
}  // namespace

Result<std::uint16_t> u16(const Json& value) { return unsigned_number<std::uint16_t>(value, "u16"); }
Result<std::uint32_t> u32(const Json& value) { return unsigned_number<std::uint32_t>(value, "u32"); }
Result<std::uint64_t> u64(const Json& value) { return unsigned_number<std::uint64_t>(value, "u64"); }

Result<std::int64_t> i64(const Json& value) {
  // is_number_integer is also true for unsigned values, hence the second test.
  // 9223372036854775808, one past the largest int64, is refused as an invalid value.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return invalid_value(value, "i64");
    return static_cast<std::int64_t>(v);
  }
  return invalid_type(value, "i64");
}

Result<double> f64(const Json& value) {
  // Integers convert to double too; those above 2^53 may lose their last digits.
  if (!value.is_number()) return invalid_type(value, "f64");
  return value.get<double>();
}

Result<std::optional<std::string>> optional_string(const Json& value) {
  // Null means none; any other kind goes through string, so 5 gives "invalid type: integer `5`,
  // expected a string".
  if (value.is_null()) return std::optional<std::string>{};
  auto text = string(value);
  if (!text) return std::move(text).take_error();
  return std::optional<std::string>(std::move(text).value());
}

Result<std::vector<std::string>> string_list(const Json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<std::string> out;
  out.reserve(value.size());
  // The first element that is not a string ends the read with string's error, which does not name
  // the element's position.
  for (const auto& element : value) {
    auto s = string(element);
    if (!s) return std::move(s).take_error();
    out.push_back(std::move(s).value());
  }
  return out;
}

}  // namespace vellora::decode
