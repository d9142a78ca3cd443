#pragma once
// The script put into every page before its own scripts: the page's call primitive, callback
// registration for events, and native replacements for alert and confirm.
#include <string>
#include <string_view>

namespace vellora::shell {

extern const std::string_view kBridgeScript;

// The script that hands the page the identity provider's publishable key, a fixed read-only
// value of the window.
std::string publishable_key_script(const std::string& key);

// The script that tells a page reloaded after its process ended why it was (`reason`: "crashed",
// "memory" or "stopped"), as the read-only `window.__VELLORA_PAGE_RESTART__`.
std::string page_restart_script(const std::string& reason);

}  // namespace vellora::shell
