#pragma once
// The one JSON reader and writer of the program.
//  - `Json` keeps object keys in byte order: free-form values (server bodies, passed-on replies).
//  - `OrderedJson` keeps insertion order: records whose keys have a fixed order.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/result.h"

namespace vellora {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Where the first repeated object key of a parsed text stood: `top_key` is the key of the
// outermost object under which it was found (the repeated key itself when it is at the top).
struct DuplicateKey {
  std::string top_key;
  std::string key;
};

// Every key that an object of a parsed text held more than once. An object is known by its
// member table, which stays with the value when the value is moved (never when it is copied):
// ask about the value the parse made, or one moved from it.
class RepeatedKeys {
 public:
  void add(const Json& object, std::string_view key);
  // Whether `object` held `key` more than once.
  bool has(const Json& object, std::string_view key) const;

 private:
  // The address of the object's member table, as bytes, followed by the key.
  static std::string entry(const Json& object, std::string_view key);
  std::unordered_set<std::string> entries_;
};

struct ParsedJson {
  Json value;
  std::optional<DuplicateKey> duplicate;
  RepeatedKeys repeated;
};

// How deeply arrays and objects may nest in a text from outside. Deeper texts are refused when
// read: what is read may later be copied, compared or written out, and each level of that costs
// stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Parses one JSON text; blanks, tabs, CR and LF may surround it, nothing else may follow it (a
// NUL byte included). Nesting deeper than kMaxJsonDepth is refused. Repeated keys are reported,
// not silently merged (the later value wins in `value`).
Result<ParsedJson> parse_json(std::string_view text);

// Parses and refuses repeated keys outright ("duplicate field `x`").
Result<Json> parse_json_strict(std::string_view text);

// Compact text; invalid UTF-8 in strings becomes U+FFFD.
std::string to_json_text(const Json& value);
std::string to_json_text(const OrderedJson& value);

// The length of valid UTF-8 `text` written by to_json_text as a string, quotes included, counted
// without writing it: a control byte takes six ("\u0001"), a quote, a backslash and a line end
// two. Tells beforehand what an answer carrying the text will cost.
std::uint64_t json_string_size(std::string_view text);

}  // namespace vellora
