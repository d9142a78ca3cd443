#!/usr/bin/env python3
"""What a person and a window manager send to the program's window under the test display
($DISPLAY), as the X server takes them: key presses typed and pointer clicks made through XTEST,
and a window manager's close request (a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW, ICCCM 4.2.8.1, as when the
window's close button is pressed). Texts typed hold lower-case letters, digits, blanks and full stops.

`x_input.py serve NAME` answers one command a line on standard input, about the largest window
named NAME, the program's own (its questions carry its name too), with one line on standard output:
  {"type": TEXT}                     gives the window the input focus and types TEXT   -> true
  {"press": KEY}                     presses the key named KEY (an X key name: "Escape",
                                     "Return") on the program's question on screen     -> true
  {"close": true, "before": TEXT, "after": TEXT, "gap": MS, "wait": MS}
                                     the close request, with keys typed just before (a key
                                     every MS, then a wait of MS) and just after it on the
                                     same connection, so the X server takes them in this
                                     order                                              -> true
  {"keys": ["Control_L+End", ...]}   presses each chord (X key names joined by +)       -> true
  {"point": [X, Y]}                  moves the pointer to X, Y of the window            -> true
  {"click": [X, Y], "before": TEXT, "after": TEXT, "after_keys": [CHORD, ...], "gap": MS, "wait": MS}
                                     types TEXT before, a key every MS, waits MS, clicks the
                                     first button at X, Y of the window (pressed and
                                     released back to back, as a touchpad's tap gives),
                                     presses the chords at once, and types TEXT after (the
                                     same pace)                                         -> true
  {"codes": [KEY, ...]}              the key codes of the keys named (X key names) in the
                                     keyboard layout of the moment                      -> [CODE, ...]
  {"strokes": [[CODE, ...], ...], "gap": MS, "seed": N}
                                     gives the window the input focus and types each stroke
                                     (key codes: modifiers, then the key) as a quick typist does,
                                     a pseudo-random 0 to MS ms apart (from N): a plain key
                                     is released only after the next is down (rolled over)
                                                                                        -> true
  {"buttons": [[X, Y, BUTTON, DOWN], ...]}
                                     moves the pointer to X, Y of the window and puts button
                                     BUTTON down (DOWN true) or up, or only moves (BUTTON 0)
                                                                                        -> true
  {"windows": true}                  how many top-level windows carry NAME              -> a number
A command finds no window (no question, for "press") -> false. Started once, it answers at once even when every processor
is busy, where starting a program for each would take seconds."""
import ctypes
import json
import random
import sys
import time


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


# A window can go between listing it and asking about it (a question closing): Xlib's own handler
# would end the program on the error that follows; the request simply answers nothing then.
XErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = XErrorHandler(lambda display, error: 0)


class Display:
    """One connection to the X server: whatever goes through it, the server takes in order."""

    def __init__(self):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XSetErrorHandler.argtypes = [XErrorHandler]
        x11.XSetErrorHandler(ignore_errors)
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("no display")
        x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                              ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                              ctypes.POINTER(ctypes.c_ulong)]
        self.xtst = None

    def windows(self, name):
        """The top-level windows on screen named `name`, largest first."""
        x11, root, parent = self.x11, ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        x11.XQueryTree(self.display, x11.XDefaultRootWindow(self.display), ctypes.byref(root), ctypes.byref(parent),
                       ctypes.byref(children), ctypes.byref(count))
        found = []
        for i in range(count.value):
            window, title, attributes = children[i], ctypes.c_char_p(), XWindowAttributes()
            if not x11.XFetchName(self.display, window, ctypes.byref(title)):
                continue
            named = title.value == name.encode()
            x11.XFree(title)
            if named and x11.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)) \
                    and attributes.map_state != 0:  # IsUnmapped
                found.append((attributes.width * attributes.height, window))
        if children:
            x11.XFree(children)
        return [window for _, window in sorted(found, reverse=True)]

    def focus(self, window):
        self.x11.XSetInputFocus(self.display, window, 1, 0)  # RevertToPointerRoot, CurrentTime
        self.x11.XSync(self.display, 0)

    def test_extension(self):
        if self.xtst is None:
            self.xtst = ctypes.CDLL("libXtst.so.6")
            self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
            self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                       ctypes.c_ulong]
            self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        return self.xtst

    def press(self, key_name):
        self.test_extension()
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(key_name.encode()))
        if not code:
            raise SystemExit(f"no key {key_name!r}")
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)

    def code_of(self, key_name):
        return self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(key_name.encode()))

    def key(self, code, down):
        self.test_extension().XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)

    def strokes(self, strokes, gap_ms, seed):
        """Types `strokes` (lists of key codes: modifiers, then the key) as a quick typist does."""
        pause = random.Random(seed)
        held = None  # a plain key still down when the next goes down
        for *modifiers, code in strokes:
            if modifiers and held is not None:
                self.key(held, False)
                held = None
            for modifier in modifiers:
                self.key(modifier, True)
            self.key(code, True)
            if held is not None:
                self.key(held, False)
            held = code
            if modifiers:
                self.key(code, False)
                for modifier in reversed(modifiers):
                    self.key(modifier, False)
                held = None
            self.sync()
            time.sleep(pause.uniform(0, gap_ms) / 1000)
        if held is not None:
            self.key(held, False)

    def button(self, button, down):
        self.test_extension().XTestFakeButtonEvent(self.display, button, 1 if down else 0, 0)

    def chord(self, names):
        """Presses the keys named in order and releases them the other way round."""
        self.test_extension()
        codes = [self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode())) for name in names]
        if not all(codes):
            raise SystemExit(f"no key in {names!r}")
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)

    def type(self, text, gap_ms=0):
        for at, char in enumerate(text):
            if gap_ms and at:
                self.sync()
                time.sleep(gap_ms / 1000)
            self.press({" ": "space", ".": "period"}.get(char, char))

    def point(self, window, x, y):
        """Moves the pointer to x, y of `window`."""
        root_x, root_y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x11.XTranslateCoordinates(self.display, window, self.x11.XDefaultRootWindow(self.display), int(x), int(y),
                                       ctypes.byref(root_x), ctypes.byref(root_y), ctypes.byref(child))
        self.test_extension().XTestFakeMotionEvent(self.display, -1, root_x.value, root_y.value, 0)

    def click(self):
        xtst = self.test_extension()
        xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)

    def ask_to_close(self, window):
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.x11.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.x11.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        self.x11.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))

    def sync(self):
        self.x11.XSync(self.display, 0)


def close_with_keys(display, window, before="", after="", gap_ms=0, wait_ms=0):
    """The close request, with keys typed just before (a key every `gap_ms`, then `wait_ms`) and
    at once after it."""
    if before or after:
        display.focus(window)
    display.type(before, gap_ms)
    display.sync()
    time.sleep(wait_ms / 1000)
    display.ask_to_close(window)
    display.type(after)
    display.sync()


def answer(display, name, command):
    found = display.windows(name)
    if "windows" in command:
        return len(found)
    if "codes" in command:
        return [display.code_of(name) for name in command["codes"]]
    if "press" in command:
        if len(found) < 2:
            return False
        display.focus(found[-1])
        display.press(command["press"])
        display.sync()
        return True
    if not found:
        return False
    window = found[0]
    if "type" in command:
        display.focus(window)
        display.type(command["type"])
        display.sync()
    elif "keys" in command:
        display.focus(window)
        for chord in command["keys"]:
            display.chord(chord.split("+"))
        display.sync()
    elif "point" in command:
        display.point(window, *command["point"])
        display.sync()
    elif "click" in command:
        gap = command.get("gap", 0)
        display.focus(window)
        display.type(command.get("before", ""), gap)
        display.sync()
        time.sleep(command.get("wait", 0) / 1000)
        display.point(window, *command["click"])
        display.click()
        for chord in command.get("after_keys", []):
            display.chord(chord.split("+"))
        display.type(command.get("after", ""), gap)
        display.sync()
    elif "strokes" in command:
        display.focus(window)
        display.strokes(command["strokes"], command.get("gap", 0), command.get("seed", 0))
        display.sync()
    elif "buttons" in command:
        for x, y, button, down in command["buttons"]:
            display.point(window, x, y)
            if button:
                display.button(button, down)
        display.sync()
    elif command.get("close"):
        close_with_keys(display, window, command.get("before", ""), command.get("after", ""), command.get("gap", 0),
                        command.get("wait", 0))
    else:
        raise SystemExit(f"unknown command {command}")
    return True


def serve(name):
    display = Display()
    for line in sys.stdin:
        if line.strip():
            print(json.dumps(answer(display, name, json.loads(line))), flush=True)


if __name__ == "__main__" and sys.argv[1:2] == ["serve"]:
    serve(sys.argv[2])
