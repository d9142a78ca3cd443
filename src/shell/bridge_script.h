#pragma once
// The script put into every page before its own scripts: the page's call primitive, callback
// registration for events, and native replacements for alert and confirm.
#include <string_view>

namespace vellora::shell {

extern const std::string_view kBridgeScript;

}  // namespace vellora::shell
