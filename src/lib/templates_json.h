#pragma once
// The template family's records as JSON: catalogue entries written with their keys in order,
// languages, project-creation options and template.json read with the reader's complaint texts.
#include <string_view>
#include <vector>

#include "commands/create_project.h"
#include "commands/templates.h"
#include "base/json.h"

namespace vellora {

OrderedJson template_to_json(const Template& t);
OrderedJson templates_to_json(const std::vector<Template>& templates);

// "ar", "fr" or "en", or a one-key object such as {"fr": null}.
Result<Language> decode_language(const Json& value);
Result<std::vector<Language>> decode_languages(const Json& value);

// Object form (any key order, unknown keys ignored) or array form (two to five values).
Result<CreateProjectOptions> create_project_options_from_json(const Json& value);

// A template.json text; any fault (a byte-order mark, a repeated key, a wrong type, trailing text)
// makes the whole file invalid.
Result<UserTemplateMeta> user_template_meta_from_text(std::string_view text);

}  // namespace vellora
