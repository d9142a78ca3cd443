// Fuzz target: the JSON reader and the record decoders behind every command argument, stored
// setting, server reply and link file. A text that reads must be JSON by the library's own
// checker, and read again, from the text the writer makes of it, into the same value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "commands/cloud_files.h"
#include "commands/settings_json.h"
#include "fuzz_support.h"
#include "lib/clerk_json.h"
#include "lib/cloud_json.h"
#include "lib/compile_json.h"
#include "lib/export_json.h"
#include "lib/templates_json.h"

using namespace vellora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto strict = parse_json_strict(text);
  auto parsed = parse_json(text);
  if (!parsed) {
    if (strict) fuzz::finding("the strict reader took what the reader refused");
    return 0;
  }
  if (strict && parsed->duplicate) fuzz::finding("the strict reader took a repeated key");
  // Whatever reads is one JSON text with nothing after it but white space: the JSON library's
  // own checker agrees (it reads every byte, NUL included).
  if (!Json::accept(text)) fuzz::finding("read a text that is not one JSON text");
  const Json& value = parsed->value;
  const std::string written = to_json_text(value);
  auto again = parse_json(written);
  if (!again) fuzz::finding("the written text does not read: " + again.error());
  if (again->value != value) fuzz::finding("the written text reads as another value: " + written);

  // Each record decoder, on the value and on each member of it.
  const RepeatedKeys& repeated = parsed->repeated;
  auto decode_all = [&repeated](const Json& v) {
    (void)server_auth_from_json(v);
    (void)compile_options_from_json(v);
    (void)export_kind_from_json(v);
    (void)export_dest_from_json(v);
    (void)settings_from_json(v);
    (void)create_project_options_from_json(v);
    (void)fapi_request_from_json(v);
    (void)decode_wire_files(v, repeated);
    if (v.is_object()) (void)integer_member(v, "updated_at");
  };
  decode_all(value);
  if (value.is_object() || value.is_array())
    for (const auto& member : value) decode_all(member);
  return 0;
}
