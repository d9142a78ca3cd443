#pragma once
// The editor preferences, stored as one JSON text in the settings table.
#include <cstdint>
#include <string>

#include "base/result.h"
#include "modules/database.h"

namespace vellora {

struct Settings {
  std::string defaultEngine = "xelatex";
  std::uint32_t fontSize = 14;
  std::string theme = "light";
  bool autoCompile = false;
  bool autoSave = true;
  bool showLineNumbers = true;
  bool wordWrap = true;
  std::uint32_t tabSize = 4;
};

// The tab sizes the editor can use; any other stored or sent value reads as the default, since a
// huge one would make every line's indentation a string too long to build.
inline constexpr std::uint32_t kMinTabSize = 1;
inline constexpr std::uint32_t kMaxTabSize = 16;

// The stored settings; any fault in the stored text gives the defaults.
Result<Settings> get_settings(DbState& db);
Status save_settings(DbState& db, const Settings& settings);

}  // namespace vellora
