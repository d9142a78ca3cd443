#pragma once
// The templates family's own JSON readers: languages (in argument records and template.json) and
// a user template's template.json, with the reader's complaint texts.
#include <string_view>
#include <vector>

#include "base/json.h"
#include "commands/templates.h"

namespace vellora {

// "ar", "fr" or "en", or a one-key object such as {"fr": null}.
Result<Language> decode_language(const Json& value);
Result<std::vector<Language>> decode_languages(const Json& value);

// A template.json text; any fault (a byte-order mark, a repeated key, a wrong type, trailing text)
// makes the whole file invalid.
Result<UserTemplateMeta> user_template_meta_from_text(std::string_view text);

}  // namespace vellora
