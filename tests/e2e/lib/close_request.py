#!/usr/bin/env python3
"""Asks the X window named in argv[1] to close, as a window manager does when its close button is
pressed: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW (ICCCM 4.2.8.1). The display is
$DISPLAY. Of several windows of that name (the program's own questions carry it too), the largest
is asked. Exits 0 once the message is sent, 1 when no such window exists."""
import sys

from x_input import Display, close_with_keys


def window_id(name):
    """The program's own window of that name (the largest), or None."""
    found = Display().windows(name)
    return found[0] if found else None


def main():
    display = Display()
    found = display.windows(sys.argv[1])
    if not found:
        return 1
    close_with_keys(display, found[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
