#!/usr/bin/python3
"""Another X client holding a key combination, as another program's hotkey would: grab_key.py KEYSYM
[MODIFIERS] grabs KEYSYM with MODIFIERS ("control+shift+alt" by default; control, shift, alt) with and
without Caps Lock and Num Lock on the root window, prints "grabbed" and holds it until its input ends."""
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                         ctypes.c_int, ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
keycode = x11.XKeysymToKeycode(display, x11.XStringToKeysym(sys.argv[1].encode()))
masks = {"control": 4, "shift": 1, "alt": 8}
modifiers = sum(masks[name] for name in (sys.argv[2] if len(sys.argv) > 2 else "control+shift+alt").split("+"))
for locks in (0, 2, 16, 18):
    x11.XGrabKey(display, keycode, modifiers | locks, x11.XDefaultRootWindow(display), 0, 1, 1)
x11.XSync(display, 0)
print("grabbed", flush=True)
sys.stdin.read()
