#!/usr/bin/env python3
"""Holds a key down on the X display $DISPLAY the way a person does, so that the X server's own
key repeat sends the window its auto-repeat presses: usage `hold_key.py WINDOW-NAME KEYSYM`
(an X keysym name such as Left or Right). The window named is given the keyboard focus, the
display's repeat is set to start after 300 ms and repeat every 40 ms, and the key goes down
through the XTEST extension; the script then prints "down" and keeps the key held until a line
arrives on its standard input (or the input closes), releases it and exits 0. Exits 1 when the
window or the keysym cannot be found."""
import ctypes
import sys

from close_request import window_id

XKB_USE_CORE_KBD = 0x0100
REVERT_TO_PARENT = 2
CURRENT_TIME = 0


def main():
    window = window_id(sys.argv[1])
    if window is None:
        return 1
    x11 = ctypes.CDLL("libX11.so.6")
    xtest = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XkbSetAutoRepeatRate.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
    x11.XAutoRepeatOn.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

    display = x11.XOpenDisplay(None)
    if not display:
        return 1
    keysym = x11.XStringToKeysym(sys.argv[2].encode())
    keycode = x11.XKeysymToKeycode(display, keysym) if keysym else 0
    if keycode == 0:
        x11.XCloseDisplay(display)
        return 1
    x11.XSetInputFocus(display, window, REVERT_TO_PARENT, CURRENT_TIME)
    x11.XAutoRepeatOn(display)
    x11.XkbSetAutoRepeatRate(display, XKB_USE_CORE_KBD, 300, 40)
    xtest.XTestFakeKeyEvent(display, keycode, 1, 0)
    x11.XSync(display, 0)
    print("down", flush=True)
    sys.stdin.readline()
    xtest.XTestFakeKeyEvent(display, keycode, 0, 0)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
