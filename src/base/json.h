#pragma once
// The one JSON reader and writer of the program.
//  - `Json` keeps object keys in byte order: free-form values (server bodies, passed-on replies).
//  - `OrderedJson` keeps insertion order: records whose keys have a fixed order.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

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

struct ParsedJson {
  Json value;
  std::optional<DuplicateKey> duplicate;
};

// Parses one JSON text; blanks, tabs, CR and LF may surround it, nothing else may follow it.
// Repeated keys are reported, not silently merged (the later value wins in `value`).
Result<ParsedJson> parse_json(std::string_view text);

// Parses and refuses repeated keys outright ("duplicate field `x`").
Result<Json> parse_json_strict(std::string_view text);

// Compact text; invalid UTF-8 in strings becomes U+FFFD.
std::string to_json_text(const Json& value);
std::string to_json_text(const OrderedJson& value);

}  // namespace vellora
