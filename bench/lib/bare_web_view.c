// A window holding nothing but a web view, set up as the program sets up its own, showing one line
// of text: what WebKitGTK itself costs on this machine, the floor under the program's figures.
// Prints "painted <wall-clock ms>" once the page's first frame is drawn, then "frame <median>
// <p95>" (ms) for a frame that adds one letter, then stays until it is ended.
#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <webkit2/webkit2.h>

static long long wall_clock_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The page reports through its title: "painted" after its first frame, "frame ..." once measured.
static void on_title(GObject* view, GParamSpec* spec, gpointer data) {
  (void)spec;
  (void)data;
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  if (!title) return;
  if (g_str_equal(title, "painted")) printf("painted %lld\n", wall_clock_ms());
  else if (g_str_has_prefix(title, "frame ")) printf("%s\n", title);
  fflush(stdout);
}

// One letter added every 80 ms, 60 times; a frame is timed from its animation-frame callback to
// the task after it, as the typing benchmark times the program's frames.
static const char kPage[] =
    "<!doctype html><body style='font-family: system-ui, sans-serif'><p id=line>Hello</p><script>"
    "requestAnimationFrame(() => requestAnimationFrame(() => { document.title = 'painted'; setTimeout(step, 500); }));"
    "const line = document.getElementById('line'), frames = [];"
    "function step() {"
    "  line.textContent += 'a';"
    "  requestAnimationFrame(() => {"
    "    const start = performance.now(), after = new MessageChannel();"
    "    after.port1.onmessage = () => {"
    "      frames.push(performance.now() - start);"
    "      if (frames.length < 60) return void setTimeout(step, 80);"
    "      frames.sort((a, b) => a - b);"
    "      document.title = 'frame ' + frames[30].toFixed(1) + ' ' + frames[56].toFixed(1);"
    "    };"
    "    after.port2.postMessage(null);"
    "  });"
    "}"
    "</script></body>";

int main(int argc, char** argv) {
  // As the program does while GTK starts: no OpenGL probe of GTK's own.
  g_setenv("GDK_GL", "disable", TRUE);
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
