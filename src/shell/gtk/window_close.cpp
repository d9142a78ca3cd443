// Closing the window without losing what the person typed. Every way of closing it (its close
// button, a window manager's close request, a driver's close) comes here. When the page listens
// for "window://close-requested", the shell only asks: the page saves the open file, sends a
// pending upload (within its own few seconds) and then answers with the event
// "window://close-answer", true to close now, false to stay open (it may ask the person and send
// true later). A page that does not listen (still loading, or gone) has nothing to keep, and the
// window closes at once.
//
// A window manager's close request comes in order with the person's keys (input_order.cpp): it
// reaches the page once the page is done with every key typed before it, however long that takes,
// and keys typed after it wait until the page has answered (they are dropped when the window
// closes). A second request while the page decides on the first asks nothing more.
//
// A page that has stopped answering (its script stuck, its process stopped or hung) must not hold
// the window for ever, nor may the shell drop its edits without a word. From the moment a close
// request comes until the page has answered it, the shell calls the page every second with a call
// that needs nothing of it; a page that answers nothing for `kPageSilenceLimitSeconds` is asked
// about natively: close anyway, or wait (the default) for another while. A page that is slow but
// answers (a long list of keys to take on a loaded machine) is simply waited for, and the question
// goes away by itself once the page answers again, before any held key goes on (a key handed on
// while the box shows would go to the box). A page whose process ended has lost its edits
// already; a pending close then goes ahead.
#include "shell/gtk/shell_state.h"

namespace vellora::shell {
namespace {

constexpr const char* kCloseRequested = "window://close-requested";
constexpr const char* kCloseAnswer = "window://close-answer";
// The page's own bound for a pending upload is 5 s; saving one file takes far less, and a page
// taking keys answers between any two of them.
constexpr gint64 kPageSilenceLimitSeconds = 10;
constexpr guint kPingIntervalMs = 1000;

void withdraw_question(ShellState& shell) {
  if (GtkWidget* question = shell.close_question) {
    shell.close_question = nullptr;
    gtk_widget_destroy(question);
  }
}

void stop_waiting(ShellState& shell) {
  shell.close_pending = false;
  withdraw_question(shell);
}

gboolean destroy_window(gpointer) {
  if (GtkWidget* window = shell_state().window) gtk_widget_destroy(window);
  return G_SOURCE_REMOVE;
}

// From the loop's next turn: the page's own call that asked for it has its answer by then.
void close_now(ShellState& shell) {
  stop_waiting(shell);
  g_idle_add(destroy_window, nullptr);
}

bool close_on_its_way(const ShellState& shell) { return shell.close_pending || close_request_held(shell); }

void on_silent_page_answer(const std::string& label) {
  ShellState& shell = shell_state();
  shell.close_question = nullptr;  // the box is gone already
  if (!close_on_its_way(shell)) return;
  if (label == "Close anyway") return close_now(shell);
  // Waiting: another while of silence before the question comes again.
  shell.page_heard_at = g_get_monotonic_time();
}

void ask_about_silent_page(ShellState& shell) {
  // Enter waits: closing anyway loses the edits, so it takes a deliberate click.
  Question question{"The window is not answering, so the file you are editing may not have been saved.\n\n"
                    "Close it anyway? Changes that were not saved will be lost.",
                    "warning", shell.context.display_name, {"Close anyway", "Wait"}, "Wait"};
  GtkWidget* box = ask(shell, std::move(question), on_silent_page_answer);
  if (box && close_on_its_way(shell)) shell.close_question = box;
}

void on_ping_answered(GObject* view, GAsyncResult* result, gpointer generation) {
  bool current_page = page_call_answered(view, result, GPOINTER_TO_UINT(generation));
  ShellState& shell = shell_state();
  shell.ping_on_its_way = false;
  if (current_page) page_heard(shell);
}

gboolean on_watch_tick(gpointer) {
  ShellState& shell = shell_state();
  if (!shell.view || !close_on_its_way(shell)) {
    shell.close_watch = 0;
    return G_SOURCE_REMOVE;
  }
  if (!shell.ping_on_its_way) {
    shell.ping_on_its_way = true;
    webkit_web_view_call_async_javascript_function(shell.view, "return 0;", -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_ping_answered, GUINT_TO_POINTER(shell.input_generation));
  }
  gint64 silent = g_get_monotonic_time() - shell.page_heard_at;
  if (!shell.close_question && silent >= kPageSilenceLimitSeconds * G_USEC_PER_SEC) ask_about_silent_page(shell);
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool page_takes_close_requests(const ShellState& shell) {
  for (const auto& listener : shell.listeners)
    if (listener.event == kCloseRequested) return true;
  return false;
}

void watch_page_for_close(ShellState& shell) {
  if (shell.close_watch) return;
  // Silence counts from the request on.
  shell.page_heard_at = g_get_monotonic_time();
  shell.ping_on_its_way = false;
  shell.close_watch = g_timeout_add(kPingIntervalMs, on_watch_tick, nullptr);
}

void page_heard(ShellState& shell) {
  shell.page_heard_at = g_get_monotonic_time();
  withdraw_question(shell);
}

void request_close(ShellState& shell) {
  if (!shell.window) return;
  if (!page_takes_close_requests(shell)) return close_now(shell);
  // Asked already: the page is at work on it, and the watch speaks if it falls silent.
  if (shell.close_pending) return;
  shell.close_pending = true;
  emit_event(shell, kCloseRequested, nullptr);
  watch_page_for_close(shell);
}

bool take_close_answer(ShellState& shell, const std::string& event, const Json& payload) {
  if (event != kCloseAnswer) return false;
  if (payload.is_boolean() && payload.get<bool>()) {
    close_now(shell);
  } else {
    stop_waiting(shell);
    close_request_answered(shell);
  }
  return true;
}

void forget_page(ShellState& shell) {
  shell.listeners.clear();
  dismiss_page_dialogs(shell);
  release_input(shell);
  if (shell.close_pending) close_now(shell);
}

}  // namespace vellora::shell
