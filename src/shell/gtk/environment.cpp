// What the process sets in its own environment for GTK's start, and takes back once GTK has read
// it, so that the programs it starts (compilers, the web view's processes, the user's own
// programs) receive the user's environment unchanged. (The web view's processes, started with the
// window, still see the input method's switch, which they have no use for.)
#include <glib.h>

#include "shell/gtk/shell_state.h"

namespace vellora::shell {
namespace {

bool gl_probe_turned_off = false;
bool input_method_in_step = false;

}  // namespace

void prepare_environment() {
  // The window draws its content without OpenGL (the web view paints in software), yet GTK
  // probes OpenGL as it opens the display: it loads the GL driver and makes a context, a good
  // part of the start-up time, for nothing. A value the user has set is kept.
  if (!g_getenv("GDK_GL")) {
    g_setenv("GDK_GL", "disable", TRUE);
    gl_probe_turned_off = true;
  }
  // IBus, the input method of most desktops, takes a key and answers for it later by default: the
  // key comes back through the toolkit's queue behind keys read since, and what it composes
  // (a dead key's letter) reaches the web view whenever its message comes, so letters typed quickly
  // changed places. In step, each key is answered while the web view hands it on, and what the
  // input method composes comes before anything handed on later (input_order.cpp). The same
  // switch is IBus's own default for GTK 4. A value the user has set is kept.
  if (!g_getenv("IBUS_ENABLE_SYNC_MODE")) {
    g_setenv("IBUS_ENABLE_SYNC_MODE", "1", TRUE);
    input_method_in_step = true;
  }
}

void restore_environment() {
  // GTK reads the value once, as it starts.
  if (gl_probe_turned_off) g_unsetenv("GDK_GL");
  gl_probe_turned_off = false;
}

void restore_input_method_environment() {
  if (!input_method_in_step) return;
  input_method_in_step = false;
  // The input method reads it once, as its module first makes a context (the window's web view
  // made one as it was shown; a hidden window's did not): have that happen now, and keep a context
  // for the life of the process, so the module is never unloaded and set up again without it.
  static GtkIMContext* const kept = gtk_im_multicontext_new();
  gtk_im_context_reset(kept);
  g_unsetenv("IBUS_ENABLE_SYNC_MODE");
}

}  // namespace vellora::shell
