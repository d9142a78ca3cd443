// The command bridge ipc://localhost/<command>: the page POSTs the arguments as JSON and gets the
// answer back as JSON (or raw bytes); a failure answers the message as a JSON string.
#include <libsoup/soup.h>

#include <memory>

#include "shell/gtk/shell_state.h"

namespace vellora::shell {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

Headers cors_headers(const ShellState& shell) {
  return {{"Access-Control-Allow-Origin", shell.context.page_origin},
          {"Access-Control-Allow-Methods", "POST, OPTIONS"},
          {"Access-Control-Allow-Headers", "Content-Type"},
          {"Access-Control-Expose-Headers", "Content-Type"},
          {"Cache-Control", "no-store"}};
}

void answer(WebKitURISchemeRequest* request, bool ok, std::string body, bool binary) {
  const ShellState& shell = shell_state();
  finish_request(request, ok ? 200 : 400, binary && ok ? "application/octet-stream" : "application/json",
                 std::move(body), cors_headers(shell));
}

void answer_error(WebKitURISchemeRequest* request, const std::string& message) {
  answer(request, false, to_json_text(Json(message)), false);
}

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  char buffer[65536];
  while (true) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buffer, static_cast<size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

std::string command_name(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string raw = path ? path : "";
  if (!raw.empty() && raw.front() == '/') raw.erase(0, 1);
  char* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
  std::string name = decoded ? decoded : raw;
  g_free(decoded);
  return name;
}

// Whether the request comes from our own page: the main view showing one of our pages, sending
// a POST (or its CORS preflight) whose Origin header names the page origin. WebKit names the
// origin of every cross-origin fetch, and the bridge is another origin than the page; a request
// without one (an image, a link, a no-cors fetch) or with another ("null" from a sandboxed frame)
// is not ours, whatever view it comes through.
bool from_our_page(const ShellState& shell, WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (view != shell.view || !is_page_uri(shell, webkit_web_view_get_uri(view))) return false;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || (std::string_view(method) != "POST" && std::string_view(method) != "OPTIONS")) return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return origin && shell.context.page_origin == origin;
}

// The request stays referenced until its answer has been handed back on the main thread.
struct PendingAnswer {
  WebKitURISchemeRequest* request;
  bool ok;
  std::string body;
  bool binary;
};

gboolean deliver_answer(gpointer data) {
  std::unique_ptr<PendingAnswer> pending(static_cast<PendingAnswer*>(data));
  answer(pending->request, pending->ok, std::move(pending->body), pending->binary);
  g_object_unref(pending->request);
  return G_SOURCE_REMOVE;
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer) {
  ShellState& shell = shell_state();
  const std::string name = command_name(request);
  // Refused before anything is read or run.
  if (!from_our_page(shell, request)) {
    finish_request(request, 403, "application/json",
                   to_json_text(Json("Command " + name + " not allowed from this page")), cors_headers(shell));
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (std::string_view(method) == "OPTIONS") {
    finish_request(request, 204, "text/plain", "", cors_headers(shell));
    return;
  }
  const Caller caller{shell.window_label, true};
  const std::string body = read_body(request);

  if (auto plugin = split_plugin_command(name)) {
    Status admitted = admit_plugin_command(shell.context.resolved_access, name, caller);
    if (!admitted) return answer_error(request, admitted.error());
    auto parsed = parse_json(body.empty() ? std::string_view("{}") : std::string_view(body));
    Json args = parsed ? std::move(parsed->value) : Json::object();
    g_object_ref(request);
    call_plugin(shell, *plugin, args, [request](bool ok, std::string json_text) {
      answer(request, ok, std::move(json_text), false);
      g_object_unref(request);
    });
    return;
  }

  g_object_ref(request);
  auto responder = [request](bool ok, std::string answer_body, bool binary) {
    // Commands answer from the serial command thread or a worker: hand back to the main thread.
    g_main_context_invoke(nullptr, deliver_answer, new PendingAnswer{request, ok, std::move(answer_body), binary});
  };
  shell.hooks.call_command(name, body, responder);
}

}  // namespace

void register_bridge_scheme(ShellState& shell) {
  webkit_web_context_register_uri_scheme(shell.web_context, "ipc", on_bridge_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
}

}  // namespace vellora::shell
