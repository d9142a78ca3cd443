// The page origin app://localhost: every page, module, worker, stylesheet and font comes from the
// embedded files.
#include "shell/gtk/shell_state.h"

#include <libsoup/soup.h>

namespace vellora::shell {
namespace {

void on_page_request(WebKitURISchemeRequest* request, gpointer) {
  ShellState& shell = shell_state();
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto answer = answer_asset_request(shell.context.assets, path ? path : "/");
  // When the asset lookup yields nothing, the request is still finished with a complete 500 answer
  // and a plain-text reason rather than being left open.
  if (!answer) {
    finish_request(request, 500, "text/plain", "the page files are missing from this build");
    return;
  }
  std::vector<std::pair<std::string, std::string>> headers;
  if (answer->is_html) {
    // A page with no hashes of its own gets an empty span, so its policy holds only the shared
    // script hashes.
    auto extra = page_hashes(shell.context.assets, answer->key).value_or(std::span<const std::string_view>());
    headers.emplace_back("Content-Security-Policy",
                         policy_text(shell.context.security_policy, shell.context.assets.script_hashes, extra));
  }
  std::string type = answer->content_type;
  // rfind at position 0 only tests the prefix: "text/css" becomes "text/css; charset=utf-8", SVG
  // gets the same suffix, and "application/javascript" is left as it is.
  if (type.rfind("text/", 0) == 0 || type == "image/svg+xml") type += "; charset=utf-8";
  finish_request(request, 200, type, std::move(answer->bytes), headers);
}

}  // namespace

void finish_request(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
                    const std::vector<std::pair<std::string, std::string>>& headers) {
  // The body moves onto the heap so the GBytes can use its buffer without a copy; the free
  // function deletes the string when the last GBytes reference goes, which can be after this
  // function returns because the stream and WebKit hold their own.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Setting the headers replaces them all: the content type must be among them, or the page sees
  // none (and reads a binary command answer as text).
  soup_message_headers_append(soup_headers, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These unrefs drop only the references created here; the request has already been finished with
  // the response.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Compares a prefix that includes the trailing slash, so the origin followed by "/index.html"
// matches, while a longer host that merely starts with the origin's text does not; a null URI is
// never a page URI.
bool is_page_uri(const ShellState& shell, const char* uri) {
  if (!uri) return false;
  std::string prefix = shell.context.page_origin + "/";
  return std::string_view(uri).substr(0, prefix.size()) == prefix;
}

// The scheme is marked secure so the page counts as a secure context, and CORS-enabled so requests
// to it are handled under CORS rules.
void register_page_scheme(ShellState& shell) {
  webkit_web_context_register_uri_scheme(shell.web_context, "app", on_page_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace vellora::shell
