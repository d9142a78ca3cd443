#pragma once
// The template family's records as JSON: catalogue entries written with their keys in order,
// and the project-creation options read with the reader's complaint texts.
#include <string_view>
#include <vector>

#include "base/json.h"
#include "commands/create_project.h"
#include "commands/template_meta.h"
#include "commands/templates.h"

namespace vellora {

OrderedJson template_to_json(const Template& t);
OrderedJson templates_to_json(const std::vector<Template>& templates);

// Object form (any key order, unknown keys ignored) or array form (two to five values).
Result<CreateProjectOptions> create_project_options_from_json(const Json& value);

}  // namespace vellora
