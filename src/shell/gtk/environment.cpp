// What the process sets in its own environment for GTK's start, and takes back once GTK has read
// it, so that the programs it starts (compilers, the web view's processes, the user's own
// programs) receive the user's environment unchanged.
#include <glib.h>

#include "shell/gtk/shell_state.h"

namespace vellora::shell {
namespace {

bool gl_probe_turned_off = false;

}  // namespace

void prepare_environment() {
  // The window draws its content without OpenGL (the web view paints in software), yet GTK
  // probes OpenGL as it opens the display: it loads the GL driver and makes a context, a good
  // part of the start-up time, for nothing. A value the user has set is kept.
  if (g_getenv("GDK_GL")) return;
  g_setenv("GDK_GL", "disable", TRUE);
  gl_probe_turned_off = true;
}

void restore_environment() {
  // GTK reads the value once, as it starts.
  if (gl_probe_turned_off) g_unsetenv("GDK_GL");
  gl_probe_turned_off = false;
}

}  // namespace vellora::shell
