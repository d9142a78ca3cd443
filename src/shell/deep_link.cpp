/*
 * Recognises deep links by parsing the text as a URL and checking its scheme against the
 * configured list, then keeps the latest link under the state's mutex. Each link replaces the list
 * rather than adding to it, and readers receive a copy taken under the lock.
 */
#include "shell/deep_link.h"

#include <algorithm>

#include "modules/url.h"

namespace vellora::shell {

std::optional<std::string> parse_deep_link(const std::string& text, const std::vector<std::string>& schemes) {
  auto url = parse_url(text);
  if (!url || std::find(schemes.begin(), schemes.end(), url->scheme) == schemes.end()) return std::nullopt;
  return url->href();
}

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes) {
  // With "prog link extra" or with no argument at all, nothing is recognised.
  if (argv.size() != 2) return std::nullopt;
  return parse_deep_link(argv[1], schemes);
}

void set_current_deep_link(DeepLinkState& state, const std::string& url) {
  std::lock_guard lock(state.mutex);
  state.current = std::vector<std::string>{url};
}

std::optional<std::vector<std::string>> current_deep_links(DeepLinkState& state) {
  std::lock_guard lock(state.mutex);
  return state.current;
}

}  // namespace vellora::shell
