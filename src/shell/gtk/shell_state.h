#pragma once
// What the GTK shell keeps for the life of the process. Touched only on the GTK main thread,
// except `context` and `deep_links`, which are read-only or behind their own lock.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/single_instance.h"
#include "shell/context.h"
#include "shell/deep_link.h"
#include "shell/input_queue.h"
#include "shell/page_restarts.h"
#include "shell/permissions.h"
#include "shell/shell.h"

namespace vellora::shell {

struct EventListener {
  std::int64_t id;
  std::string event;
  double handler;  // the page's callback id from transformCallback
};

struct ShellState {
  ShellHooks hooks;
  Context context;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* web_context = nullptr;
  std::string window_label;
  std::string page_url;  // the page the window shows, as it was first loaded
  DeepLinkState deep_links;
  std::optional<platform::SingleInstance> instance;
  bool automation = false;  // the explicit test switch VELLORA_AUTOMATION=1
  std::vector<EventListener> listeners;
  std::int64_t next_event_id = 1;
  // A close request the page is deciding on (window_close.cpp).
  bool close_pending = false;
  guint close_watchdog = 0;          // the timer that notices a page that does not answer
  GtkWidget* close_question = nullptr;  // the shell's own "close anyway?" question, while shown
  // The person's input on its way to the page, in order (input_order.cpp).
  InputQueue<GdkEvent*> input;
  guint input_generation = 0;  // which page's answers count: a page that went away answers nothing more
  guint held_close_timer = 0;  // a close request held behind an event the page has not answered
  bool awaiting_close_answer = false;  // the event the page works on is a close request
  // Native dialogs the page asked for, while they show: they go with the page (dialogs.cpp).
  std::vector<GtkWidget*> page_dialogs;
  // The page started again after its process ended (page_restart.cpp).
  PageRestarts page_restarts;
  WebKitUserScript* restart_note = nullptr;  // tells the reloaded page why, until it has loaded
  bool restart_note_committed = false;       // the reload that reads it has committed
};

// The one shell of the process.
ShellState& shell_state();

// The answer of a plugin command: ok with a JSON text, or the error message.
using PluginReply = std::function<void(bool ok, std::string json_text)>;
inline void reply_value(const PluginReply& reply, const Json& value) { reply(true, to_json_text(value)); }
inline void reply_error(const PluginReply& reply, const std::string& message) { reply(false, to_json_text(Json(message))); }

// Runs an admitted plugin command on the main thread; answers now or later.
void call_plugin(ShellState& shell, const PluginCommand& command, const Json& args, PluginReply reply);

// Dialog plugin commands (open, save, message); false when `command` is not one of them.
bool call_dialog(ShellState& shell, const std::string& command, const Json& args, const PluginReply& reply);

// A native question: the message, its kind ("info", "warning", "error"), the box's title, the
// button labels in reading order, and the one Enter presses (the first when none is named).
struct Question {
  std::string message;
  std::string kind = "info";
  std::string title;
  std::vector<std::string> labels;
  std::string default_label;
};

// Asks `question` without waiting; `answer` later gets the chosen label, or the last label when
// the box is closed without a button. Answers the box on screen, or nothing when a test script
// answered at once (under the test switch).
GtkWidget* ask(ShellState& shell, Question question, std::function<void(const std::string&)> answer);

// Every way of closing the window (its close button, the window manager, a driver's close) asks
// the page first when the page listens for it; see window_close.cpp.
void request_close(ShellState& shell);
// The page's answer to a close request, when `event` is that answer; false for any other event.
bool take_close_answer(ShellState& shell, const std::string& event, const Json& payload);
// The page is gone (its process ended or another page replaced it): it can answer nothing. Its
// listeners and native questions go, the input held for it goes on, and a close it was deciding
// goes ahead.
void forget_page(ShellState& shell);
// The page's process ended (crashed, killed, out of memory): the page is started again, or the
// person asked (page_restart.cpp).
void page_process_ended(ShellState& shell, WebKitWebProcessTerminationReason reason);
// A step of the page's loading: the note of why it was started again is for one load alone.
void page_load_changed(ShellState& shell, WebKitLoadEvent event);
// Answers every native dialog the page asked for as if closed without a choice: the page that
// would act on the answer is gone (dialogs.cpp).
void dismiss_page_dialogs(ShellState& shell);
// Takes every event of the windowing system first, so that the window's input reaches the page in
// the order it was given (input_order.cpp); call once the toolkit has started.
void watch_input_order();
// The page answered the close request that was handed to it: later input may go on.
void close_request_answered(ShellState& shell);
// Hands on everything held, awaiting no answer: the page is gone, or does not answer.
void release_input(ShellState& shell);
// The page asks before the window closes (window_close.cpp).
bool page_takes_close_requests(const ShellState& shell);

// Sends an event with a JSON payload to the page's listeners.
void emit_event(ShellState& shell, const std::string& event, const Json& payload);

// Takes back what prepare_environment set, once GTK has started.
void restore_environment();

// The web view's settings (a new reference): what the interface uses, nothing more.
WebKitSettings* web_view_settings(bool automation);
// A web context on `manager` whose web process keeps its memory in check (a new reference).
WebKitWebContext* new_web_context(WebKitWebsiteDataManager* manager);

// Registers the page origin ("app") and the command bridge ("ipc") on the web context.
void register_page_scheme(ShellState& shell);
void register_bridge_scheme(ShellState& shell);

// Answers a custom-scheme request (on the main thread).
void finish_request(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
                    const std::vector<std::pair<std::string, std::string>>& headers = {});

// The origin of the page a request comes from is the application's own.
bool is_page_uri(const ShellState& shell, const char* uri);

}  // namespace vellora::shell
