// Prints every rectangle the X server reports as drawn in the top-level windows that are on the
// display when it starts (and in their child windows), one line each ("x y width height") after a
// first line "watching": the benchmarks sum them into pixels repainted, and the end-to-end tests
// check where they lie.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <stdio.h>

// A window that goes away between the listing and the request is simply not watched.
static int ignore_error(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

static void watch(Display* display, Window window, int depth) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) && attributes.class == InputOutput &&
      attributes.map_state == IsViewable)
    XDamageCreate(display, window, XDamageReportRawRectangles);
  Window root, parent, *children = NULL;
  unsigned count = 0;
  if (depth < 3 && XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; i++) watch(display, children[i], depth + 1);
    if (children) XFree(children);
  }
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) return 1;
  int event_base, error_base;
  if (!XDamageQueryExtension(display, &event_base, &error_base)) return 2;
  XSetErrorHandler(ignore_error);
  Window root, parent, *windows = NULL;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &windows, &count)) {
    for (unsigned i = 0; i < count; i++) watch(display, windows[i], 0);
    if (windows) XFree(windows);
  }
  XSync(display, False);
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("watching\n");
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != event_base + XDamageNotify) continue;
    const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*)&event;
    printf("%d %d %d %d\n", damage->area.x, damage->area.y, damage->area.width, damage->area.height);
  }
}
