// The page brought back when its process ends (it crashed, was killed or ran out of memory).
// Without this the window would go on showing the page's last frame, unsaved mark and all, while
// no key or click reached anything.
//
// What the dead page held goes with it: its native questions are answered as dismissed, the input
// held for it goes on to the dead view, and a close request it was deciding goes ahead (its edits
// are gone already, so there is nothing left to ask about). Then the page is reloaded with a note
// of why (`window.__VELLORA_PAGE_RESTART__`, apps/frontend/src/store/pageRestart.ts): it reopens
// the project and file it had open from its session storage, which outlives its process, and says
// what could not be kept, its unsaved edits having died with it. A page that keeps dying is not
// reloaded for ever: the person is asked (page_restarts.h).
#include "shell/bridge_script.h"
#include "shell/gtk/shell_state.h"

namespace vellora::shell {
namespace {

const char* reason_name(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "memory";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "stopped";
    case WEBKIT_WEB_PROCESS_CRASHED:
    default:
      return "crashed";
  }
}

void drop_restart_note(ShellState& shell) {
  shell.restart_note_committed = false;
  if (!shell.restart_note || !shell.view) return;
  webkit_user_content_manager_remove_script(webkit_web_view_get_user_content_manager(shell.view), shell.restart_note);
  webkit_user_script_unref(shell.restart_note);
  shell.restart_note = nullptr;
}

// From the loop's next turn, out of the signal that told of the death.
gboolean load_page_again(gpointer) {
  // The page's own address, not a reload: a view whose process died may have forgotten it.
  ShellState& shell = shell_state();
  if (shell.view) webkit_web_view_load_uri(shell.view, shell.page_url.c_str());
  return G_SOURCE_REMOVE;
}

void restart_page(ShellState& shell, const std::string& reason) {
  drop_restart_note(shell);
  shell.restart_note = webkit_user_script_new(page_restart_script(reason).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(shell.view), shell.restart_note);
  g_idle_add(load_page_again, nullptr);
}

constexpr const char* kStartAgain = "Start again";
constexpr const char* kCloseWindow = "Close window";

void ask_before_restarting(ShellState& shell, const std::string& reason) {
  // Enter and a box closed without a choice start it again: closing the window takes a click.
  // Neither loses anything now: the page and its unsaved edits are gone already.
  Question question{"The editor has stopped several times within two minutes, so it was not started again on its "
                    "own.\n\nYour files are as they were last saved; changes that were not saved are lost.",
                    "error", shell.context.display_name, {kCloseWindow, kStartAgain}, kStartAgain};
  ask(shell, std::move(question), [reason](const std::string& label) {
    ShellState& shell = shell_state();
    if (!shell.window || !shell.view) return;
    if (label == kCloseWindow) return request_close(shell);
    restart_asked_for(shell.page_restarts, g_get_monotonic_time());
    restart_page(shell, reason);
  });
}

}  // namespace

void page_process_ended(ShellState& shell, WebKitWebProcessTerminationReason reason) {
  const bool closing = shell.close_pending;
  forget_page(shell);
  if (closing || !shell.window || !shell.view) return;
  if (restart_unasked(shell.page_restarts, g_get_monotonic_time())) return restart_page(shell, reason_name(reason));
  ask_before_restarting(shell, reason_name(reason));
}

void page_load_changed(ShellState& shell, WebKitLoadEvent event) {
  // The note is read as the reloaded page starts: it goes once that page has loaded (a load the
  // death cut short may still report its end before the reload commits).
  if (event == WEBKIT_LOAD_COMMITTED && shell.restart_note) shell.restart_note_committed = true;
  if (event == WEBKIT_LOAD_FINISHED && shell.restart_note_committed) drop_restart_note(shell);
}

}  // namespace vellora::shell
