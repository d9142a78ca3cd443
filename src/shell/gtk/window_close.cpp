// Closing the window without losing what the person typed. Every way of closing it (its close
// button, a window manager's close request, a driver's close) comes here. When the page listens
// for "window://close-requested", the shell only asks: the page saves the open file, sends a
// pending upload (within its own few seconds) and then answers with the event
// "window://close-answer", true to close now, false to stay open (it may ask the person and send
// true later). A page that does not listen (still loading, or gone) has nothing to keep, and the
// window closes at once.
//
// The page takes keys one at a time from the web view, so a close request can overtake keys that
// were pressed before it: the request names them (keys_to_page.h), and the page lets those in
// before it holds its input.
//
// A page that listens but never answers (its script stuck, its process hung) must not hold the
// window for ever, nor may the shell drop its edits without a word: after `kPageAnswerLimit` the
// shell asks natively whether to close anyway, and keeps waiting otherwise. A page whose process
// ended has lost its edits already; a pending close then goes ahead.
#include "shell/gtk/shell_state.h"

namespace vellora::shell {
namespace {

constexpr const char* kCloseRequested = "window://close-requested";
constexpr const char* kCloseAnswer = "window://close-answer";
// The page's own bound for a pending upload is 5 s; saving one file takes far less.
constexpr guint kPageAnswerLimitSeconds = 10;

bool page_listens(const ShellState& shell) {
  for (const auto& listener : shell.listeners)
    if (listener.event == kCloseRequested) return true;
  return false;
}

void stop_waiting(ShellState& shell) {
  shell.close_pending = false;
  if (shell.close_watchdog) g_source_remove(shell.close_watchdog);
  shell.close_watchdog = 0;
  if (GtkWidget* question = shell.close_question) {
    shell.close_question = nullptr;
    gtk_widget_destroy(question);
  }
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

gboolean on_page_silent(gpointer);

void wait_for_page(ShellState& shell) {
  shell.close_watchdog = g_timeout_add_seconds(kPageAnswerLimitSeconds, on_page_silent, nullptr);
}

void on_silent_page_answer(const std::string& label) {
  ShellState& shell = shell_state();
  shell.close_question = nullptr;  // the box is gone already
  if (!shell.close_pending) return;
  if (label == "Close anyway") return close_now(shell);
  wait_for_page(shell);
}

gboolean on_page_silent(gpointer) {
  ShellState& shell = shell_state();
  shell.close_watchdog = 0;
  if (!shell.close_pending || shell.close_question) return G_SOURCE_REMOVE;
  // Enter waits: closing anyway loses the edits, so it takes a deliberate click.
  Question question{"The window is not answering, so the file you are editing may not have been saved.\n\n"
                    "Close it anyway? Changes that were not saved will be lost.",
                    "warning", shell.context.display_name, {"Close anyway", "Wait"}, "Wait"};
  GtkWidget* box = ask(shell, std::move(question), on_silent_page_answer);
  if (shell.close_pending && box) shell.close_question = box;
  return G_SOURCE_REMOVE;
}

// The keys passed to the page before now: the last burst's first key, on the wall clock in
// milliseconds, and how many keys it holds; null when none was. The web view turns a key's X time
// into the page's clock as it turns a monotonic time, through the wall clock; so does this, and
// the page sees the same time on the key's events.
Json keys_before(const ShellState& shell) {
  auto burst = last_burst(shell.keys_to_page);
  if (!burst) return nullptr;
  const double wall_minus_monotonic_ms = static_cast<double>(g_get_real_time() - g_get_monotonic_time()) / 1000.0;
  return Json{{"keysFrom", static_cast<double>(burst->first) + wall_minus_monotonic_ms}, {"keys", burst->keys}};
}

}  // namespace

void request_close(ShellState& shell) {
  if (!shell.window) return;
  if (!page_listens(shell)) return close_now(shell);
  // Asked already: the page is at work on it, and the watchdog speaks if it stays silent.
  if (shell.close_pending) return;
  shell.close_pending = true;
  emit_event(shell, kCloseRequested, keys_before(shell));
  wait_for_page(shell);
}

bool take_close_answer(ShellState& shell, const std::string& event, const Json& payload) {
  if (event != kCloseAnswer) return false;
  if (payload.is_boolean() && payload.get<bool>()) close_now(shell);
  else stop_waiting(shell);
  return true;
}

void forget_page(ShellState& shell) {
  shell.listeners.clear();
  shell.keys_to_page = {};
  if (shell.close_pending) close_now(shell);
}

}  // namespace vellora::shell
