// Closing the window without losing what the person typed. Every way of closing it (its close
// button, a window manager's close request, a driver's close) comes here. When the page listens
// for "window://close-requested", the shell only asks: the page saves the open file, sends a
// pending upload (within its own few seconds) and then answers with the event
// "window://close-answer", true to close now, false to stay open (it may ask the person and send
// true later). A page that does not listen (still loading, or gone) has nothing to keep, and the
// window closes at once.
//
// A window manager's close request comes in order with the person's keys (input_order.cpp): it
// reaches the page once the page is done with every key typed before it, and keys typed after it
// wait until the page has answered (they are dropped when the window closes).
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

}  // namespace

bool page_takes_close_requests(const ShellState& shell) {
  for (const auto& listener : shell.listeners)
    if (listener.event == kCloseRequested) return true;
  return false;
}

void request_close(ShellState& shell) {
  if (!shell.window) return;
  if (!page_takes_close_requests(shell)) return close_now(shell);
  // Asked already: the page is at work on it, and the watchdog speaks if it stays silent.
  if (shell.close_pending) return;
  shell.close_pending = true;
  emit_event(shell, kCloseRequested, nullptr);
  wait_for_page(shell);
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
