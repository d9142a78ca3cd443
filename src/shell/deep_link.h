#pragma once
// Deep links of the application's own URL scheme ("vellora://oauth-callback?..."): the current
// list the page can ask for, replaced by every link that arrives.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellora::shell {

struct DeepLinkState {
  std::vector<std::string> schemes;  // configured desktop schemes, lower case
  std::mutex mutex;
  std::optional<std::vector<std::string>> current;  // absent until a link arrives
};

// The serialised URL when `text` parses as an absolute URL whose scheme (lower case) is one of
// `schemes`; nothing otherwise.
std::optional<std::string> parse_deep_link(const std::string& text, const std::vector<std::string>& schemes);

// The link carried by a start's argument list: exactly the program path and one argument.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes);

// Replaces the current list with `url` alone.
void set_current_deep_link(DeepLinkState& state, const std::string& url);
std::optional<std::vector<std::string>> current_deep_links(DeepLinkState& state);

}  // namespace vellora::shell
