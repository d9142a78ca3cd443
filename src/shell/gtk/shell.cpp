// The shell's start and end: single instance, the web context with persistent per-user data, the
// window `main` with its web view, the set-up hook, the second-start hand-over and the exit.
#include "shell/shell.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>

#include "base/fail_fast.h"
#include "platform/folders.h"
#include "shell/bridge_script.h"
#include "shell/gtk/shell_state.h"

namespace vellora::shell {

// A function-local static, created on first use and shared for the whole process. Signal and
// source callbacks here pass null user data and reach the state through this function.
ShellState& shell_state() {
  static ShellState state;
  return state;
}

namespace {

bool automation_switch() {
  // Only the exact value "1" turns automation on; "true", "0" or an unset variable leave it off.
  const char* value = std::getenv("VELLORA_AUTOMATION");
  return value && std::string_view(value) == "1";
}

// --- second start ------------------------------------------------------------------------------

void hand_over_and_exit(const platform::SingleInstance& instance, const std::vector<std::string>& argv) {
  // The second start gathers its argv, the first non-empty activation token from
  // XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID, and its working directory, then passes them to the
  // running instance.
  platform::HandOver hand_over{argv, "", ""};
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* token = std::getenv(name); token && *token) {
      hand_over.activation_token = token;
      break;
    }
  }
  // getcwd with a null buffer allocates the result, which is copied and then freed; if it fails,
  // cwd stays empty.
  if (char* cwd = ::getcwd(nullptr, 0)) {
    hand_over.cwd = cwd;
    std::free(cwd);
  }
  // The second start ends with status 0 whatever happened to the hand-over.
  (void)instance.hand_over(hand_over);
  // _exit skips atexit handlers and static destructors, so stdio buffers are flushed by hand
  // first.
  std::fflush(nullptr);
  ::_exit(0);
}

// Restores and focuses the window `main`; errors are of no interest.
void on_second_instance(ShellState& shell, const std::string& activation_token) {
  // After on_window_destroy has cleared both pointers, a later hand-over does nothing to the
  // window.
  if (!shell.window || !shell.view) return;
  // The activation token passed on from the second start lets the window manager link this raise
  // to that activation.
  if (!activation_token.empty()) gtk_window_set_startup_id(GTK_WINDOW(shell.window), activation_token.c_str());
  gtk_window_deiconify(GTK_WINDOW(shell.window));
  gtk_window_present(GTK_WINDOW(shell.window));
}

gboolean on_hand_over_ready(gint, GIOCondition, gpointer) {
  ShellState& shell = shell_state();
  // Runs each time the listen handle becomes readable. When no hand-over can be accepted, it is
  // skipped and the watch stays installed.
  auto hand_over = shell.instance->accept_hand_over();
  if (!hand_over) return G_SOURCE_CONTINUE;
  std::vector<std::string> argv = hand_over->argv;
  // The WebDriver switch is stripped from forwarded arguments as it is from the program's own, so
  // it is never read as a deep link.
  if (shell.automation) std::erase(argv, std::string("--automation"));
  if (auto link = deep_link_from_args(argv, shell.deep_links.schemes)) {
    set_current_deep_link(shell.deep_links, *link);
    // A forwarded deep link becomes the current one first and then reaches listeners as a
    // one-element array, before the window is raised.
    emit_event(shell, "deep-link://new-url", Json::array({*link}));
  }
  on_second_instance(shell, hand_over->activation_token);
  return G_SOURCE_CONTINUE;
}

// --- the web view ------------------------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  ShellState& shell = shell_state();
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // Pages come only from our own origin; "about:blank" frames carry no content of their own.
      if (is_page_uri(shell, uri) || (uri && std::string_view(uri) == "about:blank")) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // New-window requests are dropped. Other decision types, such as responses, keep the default
    // handling.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

// Returning null from "create" refuses to open a new web view.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }  // no new windows

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  // A new page has its own callbacks: listeners of the previous one are gone.
  if (event == WEBKIT_LOAD_COMMITTED) forget_page(shell_state());
  page_load_changed(shell_state(), event);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  page_process_ended(shell_state(), reason);
}

void on_window_destroy(GtkWidget*, gpointer) {
  // Clearing both pointers makes emit_event and later hand-overs see the window as gone. Quitting
  // the loop lets run_shell go on to its exit steps.
  shell_state().window = nullptr;
  shell_state().view = nullptr;
  gtk_main_quit();
}

// A request to close the page (a driver closing the window or ending its session, the page's own
// close) is a close request like the window's own.
void on_view_close(WebKitWebView*, gpointer) { request_close(shell_state()); }

// The close button and the window manager's close request: the page decides when the window goes.
gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer) {
  request_close(shell_state());
  // Returning TRUE stops GTK from destroying the window; request_close decides whether it goes.
  return TRUE;
}

// SIGTERM and SIGINT end the program at once: whoever sends them wants it gone, not asked.
gboolean on_terminate_signal(gpointer) {
  // Destroying the window runs on_window_destroy, which quits the loop; if the window is already
  // gone, the loop is quit directly.
  if (GtkWidget* window = shell_state().window) gtk_widget_destroy(window);
  else gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// The automation session drives the existing view instead of creating a new one.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer) { return shell_state().view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  ShellState& shell = shell_state();
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell.context.package_info.name.c_str());
  const auto& version = shell.context.package_info.version;
  webkit_application_info_set_version(info, static_cast<guint64>(version.major), static_cast<guint64>(version.minor),
                                      static_cast<guint64>(version.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), nullptr);
}

void create_web_context(ShellState& shell) {
  // Per-user, persistent: the page's local storage survives restarts.
  auto data_dir = platform::app_data_dir(shell.context.app_identifier);
  // When the platform lookup fails, the user data directory plus the app identifier is used. Both
  // stores sit side by side under that base, as base/webview and base/webview-cache.
  std::string base = data_dir ? data_dir->string() : std::string(g_get_user_data_dir()) + "/" + shell.context.app_identifier;
  std::string data = base + "/webview";
  std::string cache = base + "/webview-cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  shell.web_context = new_web_context(manager);
  // The local reference to the manager is dropped once the context has been built on it.
  g_object_unref(manager);
  register_page_scheme(shell);
  register_bridge_scheme(shell);
  // The web context accepts WebDriver sessions only under the VELLORA_AUTOMATION switch.
  if (shell.automation) {
    webkit_web_context_set_automation_allowed(shell.web_context, TRUE);
    g_signal_connect(shell.web_context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
}

WebKitWebView* create_web_view(ShellState& shell) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The bridge script is injected into the top frame at document start, so it exists before any
  // page script runs; subframes do not get it.
  WebKitUserScript* script =
      webkit_user_script_new(std::string(kBridgeScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The key script is added only when a key is configured; with an empty key the page gets no such
  // script.
  if (!shell.context.identity_provider_key.empty()) {
    WebKitUserScript* key = webkit_user_script_new(publishable_key_script(shell.context.identity_provider_key).c_str(),
                                                   WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, key);
    webkit_user_script_unref(key);
  }

  WebKitSettings* settings = web_view_settings(shell.automation);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context,
                                            "user-content-manager", content, "settings", settings,
                                            "is-controlled-by-automation", shell.automation ? TRUE : FALSE, nullptr));
  // The view was built with these objects as properties, so the local references can be dropped
  // here.
  g_object_unref(content);
  g_object_unref(settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  return view;
}

void set_window_icon(ShellState& shell) {
  std::string_view png = shell.context.default_window_icon_png;
  // With no icon bytes, the window keeps the default icon. If decoding fails, the loader is closed
  // and the icon stays unchanged.
  if (png.empty()) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool loaded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
                gdk_pixbuf_loader_close(loader, nullptr);
  if (loaded) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(GTK_WINDOW(shell.window), icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

Status create_main_window(ShellState& shell) {
  // Only the first configured window is created here.
  if (shell.context.windows.empty()) return err("no window is configured");
  const WindowConfig& config = shell.context.windows.front();
  shell.window_label = config.label;
  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(shell.window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(shell.window), config.width, config.height);
  // Geometry hints are set only when some limit is configured. A missing minimum defaults to 0 and
  // a missing maximum to G_MAXINT16, so max_width 1200 alone gives a maximum of 1200 by 32767.
  if (config.min_width || config.min_height || config.max_width || config.max_height) {
    GdkGeometry hints{};
    int mask = 0;
    if (config.min_width || config.min_height) {
      hints.min_width = config.min_width.value_or(0);
      hints.min_height = config.min_height.value_or(0);
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
      hints.max_width = config.max_width.value_or(G_MAXINT16);
      hints.max_height = config.max_height.value_or(G_MAXINT16);
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(shell.window), nullptr, &hints, static_cast<GdkWindowHints>(mask));
  }
  if (config.center) gtk_window_set_position(GTK_WINDOW(shell.window), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(shell.window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(shell.window), config.decorations);
  gtk_window_set_role(GTK_WINDOW(shell.window), config.label.c_str());
  set_window_icon(shell);
  // The close button goes through request_close, and destruction clears the shared state.
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_window_delete), nullptr);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(on_window_destroy), nullptr);

  shell.view = create_web_view(shell);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
  shell.page_url = config.url;
  // A relative URL is joined to the origin: "index.html" becomes the page origin followed by
  // "/index.html". A URL that contains "://" is loaded as it stands.
  if (shell.page_url.find("://") == std::string::npos) shell.page_url = shell.context.page_origin + "/" + config.url;
  webkit_web_view_load_uri(shell.view, shell.page_url.c_str());
  // A window configured as hidden still loads its page; it is only not shown.
  if (config.visible) gtk_widget_show_all(shell.window);
  return ok_status();
}

}  // namespace

// The order matters. Single-instance comes before GTK starts, so a second start hands over without
// opening the display. The window and web view exist before the setup hook runs, and the main loop
// runs only after setup. When the loop ends, before_exit runs, the instance is released, and the
// process exits with status 0.
void run_shell(Context context, std::vector<std::string> argv, ShellHooks hooks) {
  ShellState& shell = shell_state();
  shell.hooks = std::move(hooks);
  shell.context = std::move(context);
  shell.automation = automation_switch();
  // WebKitWebDriver starts the program with this switch of its own; it is no argument of ours.
  if (shell.automation) std::erase(argv, std::string("--automation"));
  for (auto scheme : deep_link_schemes(shell.context)) {
    // Schemes are stored in lowercase, so "MyApp" is kept as "myapp" both for the first start and
    // for later hand-overs.
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    shell.deep_links.schemes.push_back(scheme);
  }

  // One instance per user: a later start hands its arguments over and ends here.
  auto instance = platform::SingleInstance::acquire(shell.context.app_identifier);
  if (!instance) fail_fast("running the application failed: " + instance.error());
  // hand_over_and_exit never returns, so only the primary instance gets past this line.
  if (!instance->primary()) hand_over_and_exit(*instance, argv);
  shell.instance.emplace(std::move(instance).value());
  g_unix_signal_add(SIGTERM, on_terminate_signal, nullptr);
  g_unix_signal_add(SIGINT, on_terminate_signal, nullptr);

  // A first start with a deep link makes it the current one.
  if (auto link = deep_link_from_args(argv, shell.deep_links.schemes)) set_current_deep_link(shell.deep_links, *link);

  // GTK is given no arguments, so it never parses or removes entries from argv.
  if (!gtk_init_check(nullptr, nullptr)) fail_fast("running the application failed: cannot open the display");
  restore_environment();
  watch_input_order();
  create_web_context(shell);
  if (Status window = create_main_window(shell); !window) fail_fast("Failed to setup app: " + window.error());
  // The database opens before the loop delivers the first command.
  if (Status ready = shell.hooks.setup(); !ready)
    fail_fast("Failed to setup app: error encountered during setup hook: " + ready.error());

  // Hand-overs from later starts are read only once setup has finished and the main loop is
  // running.
  g_unix_fd_add(static_cast<int>(shell.instance->listen_handle()), G_IO_IN, on_hand_over_ready, nullptr);
  gtk_main();

  // before_exit is optional and runs after the main loop has ended.
  if (shell.hooks.before_exit) shell.hooks.before_exit();
  shell.instance.reset();  // a later start becomes the running instance at once
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace vellora::shell
