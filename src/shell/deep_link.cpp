#include "shell/deep_link.h"

#include <glib.h>

#include <algorithm>

namespace vellora::shell {

std::optional<std::string> parse_deep_link(const std::string& text, const std::vector<std::string>& schemes) {
  // URL parsing drops surrounding blanks and control characters and any tab or newline inside.
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string cleaned;
  for (size_t i = begin; i < end; ++i)
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') cleaned.push_back(text[i]);

  GUri* uri = g_uri_parse(cleaned.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr);
  if (!uri) return std::nullopt;
  std::string scheme = g_uri_get_scheme(uri);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  std::optional<std::string> serialised;
  if (std::find(schemes.begin(), schemes.end(), scheme) != schemes.end()) {
    char* text_form = g_uri_to_string(uri);
    serialised = text_form;
    g_free(text_form);
  }
  g_uri_unref(uri);
  return serialised;
}

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes) {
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
