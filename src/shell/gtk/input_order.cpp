// The person's input handed to the page in the order it was given (input_queue.h). Every event
// the windowing system sends comes here first, before the toolkit routes it: the window's keys,
// presses and releases of pointer buttons and close requests wait as the queue says, then go on as
// the real events they are (a paste pressed while the editor switches files pastes), and the page
// is asked when it is done with each. Events the toolkit sends again
// on its own (the web view hands back keys the page did not take) do not come through here.
//
// The page answers through `window.__VELLORA_INPUT__.taken(given)` (apps/frontend/src/lib/
// inputOrder.ts). For a key the call goes after the key has been handed to the web view: the web
// view sends it to the page behind the key, so the page answers only once it has had that key. A
// press or release travels on the web view's pointer queue, behind motion that may still be on its
// way, and keys handed on later can pass it there; so the call goes before the event, names it by
// its place and button, and the page waits until it has had it. Asked first, the page never takes
// an earlier press at the same place (one it was never asked about) for this one. A page without
// that function (still loading) answers at once; a page that goes away lets everything held go on.
// A close request is answered by the page's answer to it (window_close.cpp); one that asks the
// page nothing (another is pending, or a modal question of the window's own takes no close) is
// done with at once. No timer lets held input go while the page still answers: a close request
// waits for the keys before it however long they take.
//
// An input method works on a key while the web view handles it: it answers in step with each key
// (environment.cpp). What it composes (a dead key's letter) comes as a message of its own that is
// already there when the key's handling ends, and the loop dispatches such messages before the
// web view's, so it reaches the page before the page's answer lets the next key go.
#include "shell/gtk/shell_state.h"

namespace vellora::shell {
namespace {

constexpr const char* kTakenCall =
    "const input = window.__VELLORA_INPUT__; return input ? input.taken(JSON.parse(given)) ?? null : null;";

enum class Ordering {
  None,     // not input, or not the window's: the toolkit routes it at once
  Dropped,  // a press the web view would drop itself (see below)
  Passing,  // input that needs no answer
  Key,      // a key the page answers for
  Pointer,  // a press, a release or a close request the page answers for
};

bool not_blocked_by_a_grab(GtkWidget* view) {
  GtkWidget* grab = gtk_grab_get_current();
  return !grab || grab == view || gtk_widget_is_ancestor(view, grab);
}

// The toolkit delivers a pointer button event to the web view (not to a modal dialog's grab).
bool reaches_view(ShellState& shell, GdkEvent* event) {
  GtkWidget* view = GTK_WIDGET(shell.view);
  GtkWidget* target = gtk_get_event_widget(event);
  if (!target || (target != view && !gtk_widget_is_ancestor(target, view))) return false;
  return gtk_widget_is_sensitive(view) && not_blocked_by_a_grab(view);
}

bool view_takes_keys(ShellState& shell) {
  GtkWidget* view = GTK_WIDGET(shell.view);
  return gtk_window_get_focus(GTK_WINDOW(shell.window)) == view && gtk_widget_is_sensitive(view) &&
         not_blocked_by_a_grab(view);
}

bool page_button(GdkEvent* event) { return event->button.button >= 1 && event->button.button <= 3; }

// The first press of a double or triple click is followed at once by the toolkit's own
// double-press event, and the web view drops that first press, making its page event from the
// second. Handed on later, the press would no longer see what follows it and make a page event
// of its own: it is dropped here instead, where the toolkit's queue shows what follows.
bool first_press_of_a_double_click() {
  GdkEvent* next = gdk_event_peek();
  bool doubled = next && (next->type == GDK_2BUTTON_PRESS || next->type == GDK_3BUTTON_PRESS);
  if (next) gdk_event_free(next);
  return doubled;
}

Ordering ordering_of(ShellState& shell, GdkEvent* event) {
  if (!shell.window || !shell.view || !event->any.window) return Ordering::None;
  GdkWindow* window = gtk_widget_get_window(shell.window);
  if (!window || gdk_window_get_toplevel(event->any.window) != window) return Ordering::None;
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
      return view_takes_keys(shell) ? Ordering::Key : Ordering::Passing;
    case GDK_BUTTON_PRESS:
      if (!page_button(event) || !reaches_view(shell, event)) return Ordering::Passing;
      return first_press_of_a_double_click() ? Ordering::Dropped : Ordering::Pointer;
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      return page_button(event) && reaches_view(shell, event) ? Ordering::Pointer : Ordering::Passing;
    case GDK_DELETE:
      return page_takes_close_requests(shell) ? Ordering::Pointer : Ordering::Passing;
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
    case GDK_FOCUS_CHANGE:
    case GDK_PROXIMITY_IN:
    case GDK_PROXIMITY_OUT:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
    case GDK_GRAB_BROKEN:
      return Ordering::Passing;
    default:
      return Ordering::None;
  }
}

// Where a pointer event lies in the web view, as the page measures it.
void place_in_view(ShellState& shell, GdkEvent* event, double& x, double& y) {
  GtkWidget* view = GTK_WIDGET(shell.view);
  GdkWindow* view_window = gtk_widget_get_window(view);
  x = event->button.x;
  y = event->button.y;
  for (GdkWindow* from = event->button.window; from && from != view_window; from = gdk_window_get_parent(from))
    gdk_window_coords_to_parent(from, x, y, &x, &y);
  if (!gtk_widget_get_has_window(view)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    x -= allocation.x;
    y -= allocation.y;
  }
}

Json given_of(ShellState& shell, GdkEvent* event) {
  if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) return Json{{"kind", "key"}};
  double x = 0, y = 0;
  place_in_view(shell, event, x, y);
  return Json{{"kind", event->type == GDK_BUTTON_RELEASE ? "release" : "press"},
              {"x", x},
              {"y", y},
              {"button", static_cast<int>(event->button.button)}};
}

// Hands `events` to the toolkit in order; the page is asked about each it answers for, unless
// nothing waits for its answer.
void hand_on(ShellState& shell, HandedOn<GdkEvent*> events, bool ask = true);

// What a question to the page carries to its answer: the page it went to, and what it was about.
guint question_tag(const ShellState& shell, InputKind kind) {
  return shell.input_generation << 1 | (kind == InputKind::Key ? 1u : 0u);
}

void on_page_answered(GObject* view, GAsyncResult* result, gpointer tag) {
  ShellState& shell = shell_state();
  guint asked = GPOINTER_TO_UINT(tag);
  if (!page_call_answered(view, result, asked >> 1)) return;
  page_heard(shell);
  hand_on(shell, page_done(shell.input, asked & 1u ? InputKind::Key : InputKind::Pointer));
}

void ask_page(ShellState& shell, InputKind kind, GdkEvent* event) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "given", g_variant_new_string(to_json_text(given_of(shell, event)).c_str()));
  webkit_web_view_call_async_javascript_function(shell.view, kTakenCall, -1, g_variant_builder_end(&builder), nullptr,
                                                 nullptr, nullptr, on_page_answered,
                                                 GUINT_TO_POINTER(question_tag(shell, kind)));
}

// Hands a close request to the toolkit: true when the page now decides on it, and its answer
// (window_close.cpp) is what later input waits for. A request that asks the page nothing (one is
// pending already, the page does not listen, a modal question of the window's own takes no close)
// waits for nothing.
bool page_decides_on(ShellState& shell, GdkEvent* event) {
  bool pending_before = shell.close_pending;
  gtk_main_do_event(event);
  return !pending_before && shell.close_pending;
}

// A press or release is asked about before it is handed on, a key or a close request after (see
// the top of this file).
bool asked_before_handed_on(const GdkEvent* event) {
  switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      return true;
    default:
      return false;
  }
}

void hand_on(ShellState& shell, HandedOn<GdkEvent*> events, bool ask) {
  int closes_answered_here = 0;
  for (auto& [kind, event] : events) {
    bool answer_awaited = ask && kind != InputKind::Passing;
    if (event->type == GDK_DELETE) {
      if (page_decides_on(shell, event))
        shell.awaiting_close_answer = answer_awaited;
      else if (answer_awaited)
        ++closes_answered_here;
    } else {
      bool before = asked_before_handed_on(event);
      if (answer_awaited && before && shell.view) ask_page(shell, kind, event);
      gtk_main_do_event(event);
      if (answer_awaited && !before && shell.view) ask_page(shell, kind, event);
    }
    gdk_event_free(event);
  }
  // Once all of these are handed on: what the answers let go came after every one of them.
  while (closes_answered_here-- > 0) hand_on(shell, page_done(shell.input, InputKind::Pointer));
}

void on_window_event(GdkEvent* event, gpointer) {
  ShellState& shell = shell_state();
  switch (ordering_of(shell, event)) {
    case Ordering::None:
      return gtk_main_do_event(event);
    case Ordering::Dropped:
      return;
    case Ordering::Passing:
      return hand_on(shell, take_in(shell.input, InputKind::Passing, gdk_event_copy(event)));
    case Ordering::Key:
      return hand_on(shell, take_in(shell.input, InputKind::Key, gdk_event_copy(event)));
    case Ordering::Pointer:
      hand_on(shell, take_in(shell.input, InputKind::Pointer, gdk_event_copy(event)));
      // However long the page takes with the keys before it, the request waits for them; the
      // shell only watches that the page still answers.
      if (event->type == GDK_DELETE && close_request_held(shell)) watch_page_for_close(shell);
      return;
  }
}

}  // namespace

void watch_input_order() { gdk_event_handler_set(on_window_event, nullptr, nullptr); }

bool page_call_answered(GObject* view, GAsyncResult* result, guint generation) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  // A failed call (the page replaced, its script broken) answers too: nothing waits for it.
  g_clear_error(&error);
  return generation == shell_state().input_generation;
}

bool close_request_held(const ShellState& shell) {
  for (const auto& [kind, event] : shell.input.held)
    if (event->type == GDK_DELETE) return true;
  return false;
}

void close_request_answered(ShellState& shell) {
  if (!shell.awaiting_close_answer) return;
  shell.awaiting_close_answer = false;
  hand_on(shell, page_done(shell.input, InputKind::Pointer));
}

void release_input(ShellState& shell) {
  // Answers still on their way belong to what was handed on before: they must not let later
  // events overtake.
  ++shell.input_generation;
  shell.awaiting_close_answer = false;
  hand_on(shell, release_all(shell.input), false);
}

}  // namespace vellora::shell
