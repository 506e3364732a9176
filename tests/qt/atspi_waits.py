"""What the AT-SPI clients of the editor's tests share: finding the editor's application and
waiting, a bounded time, for what the client looks for, a wait that ends at once when the editor
has ended. The client names the editor's process with watch_editor before it waits."""

import time

import pyatspi
from gi.repository import GLib

WAIT_SECONDS = 20
_editor_pid = None


def watch_editor(pid):
    global _editor_pid
    _editor_pid = pid


def editor_running():
    """Whether the editor's process is there and has not ended (a process that has ended but has
    not been waited for yet is a zombie, state Z)."""
    try:
        with open("/proc/%d/stat" % _editor_pid, encoding="utf-8") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def wait_for(what, find):
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        if not editor_running():
            raise RuntimeError("the editor ended before this was seen: %s" % what)
        try:
            found = find()
        except GLib.GError:  # an object went away while the tree was walked: look again
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise RuntimeError("not seen within %d s: %s" % (WAIT_SECONDS, what))


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "vorlix":
            return app
    return None
