// The keys the web view passes to the page, noted so that a close request and a pointer press can
// name the keys that came before them (keys_to_page.h). The web view hands the page one key at a
// time, each once the page is done with the one before, while a pointer press travels on its own:
// on a busy page a click on Home or on another file, and the save-and-leave it starts, would
// overtake keys typed before it. Each press of a pointer button on the page is told to the page as
// "window://pointer-pressed", with the number of keys passed before it, before the web view hands
// the press on; the page lets those keys in before it acts on the press.
#include "shell/gtk/shell_state.h"

namespace vellora::shell {
namespace {

constexpr const char* kPointerPressed = "window://pointer-pressed";

gboolean on_key_to_page(GtkWidget*, GdkEvent* event, gpointer) {
  note_key(shell_state().keys_to_page, gdk_event_get_time(event));
  return FALSE;
}

// Runs only when the web view did not take the event for the page: it had it already and hands an
// unhandled key back to the window, or it takes no keys at the moment.
gboolean on_key_not_taken(GtkWidget*, GdkEvent*, gpointer) {
  take_back_key(shell_state().keys_to_page);
  return FALSE;
}

// Runs before the web view takes the press, so the page hears of it first.
gboolean on_pointer_press(GtkWidget*, GdkEventButton* event, gpointer) {
  // A double or triple click adds no press of its own in the page: its presses came as single
  // ones first.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  ShellState& shell = shell_state();
  emit_event(shell, kPointerPressed, pointer_press(shell.keys_to_page));
  return FALSE;
}

}  // namespace

void watch_keys_to_page(WebKitWebView* view) {
  for (const char* signal : {"key-press-event", "key-release-event"}) {
    g_signal_connect(view, signal, G_CALLBACK(on_key_to_page), nullptr);
    g_signal_connect_after(view, signal, G_CALLBACK(on_key_not_taken), nullptr);
  }
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_pointer_press), nullptr);
}

}  // namespace vellora::shell
