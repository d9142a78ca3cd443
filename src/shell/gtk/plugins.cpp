// The shell's plugin commands that the page may call once the permission tables admit them.
#include "platform/open_url.h"
#include "shell/gtk/shell_state.h"

namespace vellora::shell {
namespace {

using Handler = void (*)(ShellState&, const Json&, const PluginReply&);

// Yields a value only when the key exists and holds a JSON string; a number or null under the key
// counts as missing, just like an absent key.
std::optional<std::string> string_arg(const Json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// --- deep-link ---------------------------------------------------------------------------------

void deep_link_get_current(ShellState& shell, const Json&, const PluginReply& reply) {
  // Replies with the current deep links, or JSON null when there are none.
  auto current = current_deep_links(shell.deep_links);
  reply_value(reply, current ? Json(*current) : Json(nullptr));
}

// --- opener ------------------------------------------------------------------------------------

void opener_open_url(ShellState& shell, const Json& args, const PluginReply& reply) {
  // Checks run in a fixed order: the argument's shape, then the URL against the resolved
  // permission scope, then the platform opener. The first failure's message becomes the error
  // reply, and a successful open replies null.
  auto url = string_arg(args, "url");
  if (!url) return reply_error(reply, "invalid args `url` for command `open_url`: missing field `url`");
  if (Status allowed = check_url_scope(shell.context.resolved_access, *url); !allowed)
    return reply_error(reply, allowed.error());
  if (Status opened = platform::open_url(*url); !opened) return reply_error(reply, opened.error());
  reply_value(reply, nullptr);
}

// --- event -------------------------------------------------------------------------------------

void event_listen(ShellState& shell, const Json& args, const PluginReply& reply) {
  auto event = string_arg(args, "event");
  auto handler = args.find("handler");
  if (!event) return reply_error(reply, "invalid args `event` for command `listen`: missing field `event`");
  if (handler == args.end() || !handler->is_number())
    return reply_error(reply, "invalid args `handler` for command `listen`: missing field `handler`");
  // Ids come from a per-shell counter that starts at 1 and is only incremented here. Listening
  // twice for one event adds two entries with two ids, and both receive each emit.
  std::int64_t id = shell.next_event_id++;
  shell.listeners.push_back({id, *event, handler->get<double>()});
  reply_value(reply, id);
}

void event_unlisten(ShellState& shell, const Json& args, const PluginReply& reply) {
  auto event = string_arg(args, "event");
  auto id = args.find("eventId");
  if (!event) return reply_error(reply, "invalid args `event` for command `unlisten`: missing field `event`");
  if (id == args.end() || !id->is_number_integer())
    return reply_error(reply, "invalid args `eventId` for command `unlisten`: missing field `eventId`");
  // Removes only an entry whose id and event name both match; an unknown id or the wrong event
  // name removes nothing and still replies null.
  std::erase_if(shell.listeners,
                [&](const EventListener& l) { return l.id == id->get<std::int64_t>() && l.event == *event; });
  reply_value(reply, nullptr);
}

void event_emit(ShellState& shell, const Json& args, const PluginReply& reply) {
  auto event = string_arg(args, "event");
  if (!event) return reply_error(reply, "invalid args `event` for command `emit`: missing field `event`");
  auto payload = args.find("payload");
  // A missing payload is handled as JSON null.
  const Json value = payload == args.end() ? Json(nullptr) : *payload;
  // The reply goes first: the answer to a close request may end the page.
  reply_value(reply, nullptr);
  // When the event is the page's answer to a pending close request, take_close_answer consumes it
  // and it is not sent on to listeners.
  if (take_close_answer(shell, *event, value)) return;
  emit_event(shell, *event, value);
}

// --- window (read-only queries of the calling window) ------------------------------------------

Json size_of(int width, int height, int scale) {
  Json size = Json::object();
  size["width"] = width * scale;
  size["height"] = height * scale;
  return size;
}

// A window that has not been realized has no GdkWindow; a zero state then makes each state query
// below answer false.
GdkWindowState window_state(ShellState& shell) {
  GdkWindow* gdk = gtk_widget_get_window(shell.window);
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

void window_title(ShellState& shell, const Json&, const PluginReply& reply) {
  const char* title = gtk_window_get_title(GTK_WINDOW(shell.window));
  reply_value(reply, title ? title : "");
}

void window_inner_size(ShellState& shell, const Json&, const PluginReply& reply) {
  GtkAllocation allocation;
  // The inner size is the web view's allocation, the area the page draws into; the outer size
  // below is the size GTK reports for the whole window.
  gtk_widget_get_allocation(GTK_WIDGET(shell.view), &allocation);
  reply_value(reply, size_of(allocation.width, allocation.height, gtk_widget_get_scale_factor(shell.window)));
}

void window_outer_size(ShellState& shell, const Json&, const PluginReply& reply) {
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(shell.window), &width, &height);
  reply_value(reply, size_of(width, height, gtk_widget_get_scale_factor(shell.window)));
}

void window_scale_factor(ShellState& shell, const Json&, const PluginReply& reply) {
  reply_value(reply, static_cast<double>(gtk_widget_get_scale_factor(shell.window)));
}

void window_is_maximized(ShellState& shell, const Json&, const PluginReply& reply) {
  reply_value(reply, (window_state(shell) & GDK_WINDOW_STATE_MAXIMIZED) != 0);
}

void window_is_minimized(ShellState& shell, const Json&, const PluginReply& reply) {
  reply_value(reply, (window_state(shell) & GDK_WINDOW_STATE_ICONIFIED) != 0);
}

void window_is_fullscreen(ShellState& shell, const Json&, const PluginReply& reply) {
  reply_value(reply, (window_state(shell) & GDK_WINDOW_STATE_FULLSCREEN) != 0);
}

void window_is_focused(ShellState& shell, const Json&, const PluginReply& reply) {
  reply_value(reply, gtk_window_is_active(GTK_WINDOW(shell.window)) != FALSE);
}

void window_is_visible(ShellState& shell, const Json&, const PluginReply& reply) {
  reply_value(reply, gtk_widget_get_visible(shell.window) != FALSE);
}

void window_is_resizable(ShellState& shell, const Json&, const PluginReply& reply) {
  reply_value(reply, gtk_window_get_resizable(GTK_WINDOW(shell.window)) != FALSE);
}

// --- app ---------------------------------------------------------------------------------------

void app_name(ShellState& shell, const Json&, const PluginReply& reply) {
  reply_value(reply, shell.context.package_info.name);
}
void app_version(ShellState& shell, const Json&, const PluginReply& reply) {
  reply_value(reply, shell.context.version_text);
}
void app_identifier(ShellState& shell, const Json&, const PluginReply& reply) {
  reply_value(reply, shell.context.app_identifier);
}

// A row of the dispatch table. Rows with an empty command and a null handler only mark their
// plugin as registered.
struct PluginEntry {
  std::string_view plugin;
  std::string_view command;
  Handler handler;  // null: the plugin is registered but this shell offers no such command
};

// The registered plugins and the commands this shell implements. Plugins that are registered
// without commands of their own here still answer "Command {} not found" rather than
// "plugin {} not found".
constexpr PluginEntry kPlugins[] = {
    {"deep-link", "get_current", deep_link_get_current},
    {"opener", "open_url", opener_open_url},
    {"event", "listen", event_listen},
    {"event", "unlisten", event_unlisten},
    {"event", "emit", event_emit},
    {"window", "title", window_title},
    {"window", "inner_size", window_inner_size},
    {"window", "outer_size", window_outer_size},
    {"window", "scale_factor", window_scale_factor},
    {"window", "is_maximized", window_is_maximized},
    {"window", "is_minimized", window_is_minimized},
    {"window", "is_fullscreen", window_is_fullscreen},
    {"window", "is_focused", window_is_focused},
    {"window", "is_visible", window_is_visible},
    {"window", "is_resizable", window_is_resizable},
    {"app", "name", app_name},
    {"app", "version", app_version},
    {"app", "identifier", app_identifier},
    {"dialog", "", nullptr},
    {"shell", "", nullptr},
    {"fs", "", nullptr},
    {"single-instance", "", nullptr},
};

}  // namespace

// Scans the whole table: any row for the plugin marks it as registered, and the first row with a
// handler and a matching command runs and ends the call. An unknown plugin replies "plugin X not
// found". A registered one falls back to call_dialog for "dialog" and otherwise replies "Command Y
// not found". For example, {"fs","read"} gives "Command read not found", and {"dialog","open"}
// goes to call_dialog.
void call_plugin(ShellState& shell, const PluginCommand& command, const Json& args, PluginReply reply) {
  bool registered = false;
  for (const auto& entry : kPlugins) {
    if (entry.plugin != command.plugin) continue;
    registered = true;
    if (entry.handler && entry.command == command.command) return entry.handler(shell, args, reply);
  }
  if (!registered) return reply_error(reply, "plugin " + command.plugin + " not found");
  if (command.plugin == "dialog" && call_dialog(shell, command.command, args, reply)) return;
  reply_error(reply, "Command " + command.command + " not found");
}

void emit_event(ShellState& shell, const std::string& event, const Json& payload) {
  // With no web view there is nowhere to deliver, so the event is dropped. An event that no
  // listener has subscribed to sends nothing.
  if (!shell.view) return;
  for (const auto& listener : shell.listeners) {
    if (listener.event != event) continue;
    Json message = Json::object();
    message["event"] = event;
    // Each listener gets its own call, carrying its own listener id and the page callback number
    // that it stored at listen time.
    message["id"] = listener.id;
    message["payload"] = payload;
    // The message travels as an argument of the call, never as script text.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "handler", g_variant_new_double(listener.handler));
    // The JSON travels as a GVariant string argument and is parsed inside the page, so payload
    // text cannot alter the function body that runs.
    g_variant_builder_add(&builder, "{sv}", "message", g_variant_new_string(to_json_text(message).c_str()));
    // No cancellable or completion callback is passed, so the shell does not learn the outcome of
    // the call in the page.
    webkit_web_view_call_async_javascript_function(
        shell.view, "window.__VELLORA_IPC__.__deliver(handler, JSON.parse(message));", -1,
        g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace vellora::shell
