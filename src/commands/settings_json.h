#pragma once
// The settings record as JSON: the form the interface sends and receives, and the one text the
// settings table stores.
#include "base/json.h"
#include "commands/settings.h"

namespace vellora {

// Object form (each key optional), or array form (fields in order, at most eight).
Result<Settings> settings_from_json(const Json& value);
Result<Settings> settings_from_text(std::string_view text);
OrderedJson settings_to_json(const Settings& settings);

}  // namespace vellora
