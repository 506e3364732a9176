"""The screen's lock as the desktop gives it, and what can reach the document afterwards: opens the
vault through AT-SPI, copies the whole text to the clipboard and the primary selection, emits the
screen saver's ActiveChanged(true) on the session bus, and then looks for the document's text in
every object of the program that AT-SPI shows and on both selections; unlocks with the passphrase
and finds the text back.

Usage: screen_lock_client.py PASSPHRASE MARKER EDITOR_PID. MARKER is a word of the document that
nothing else holds. Exits 0 when nothing reaches the text while locked and the passphrase brings
it back, 1 otherwise. Every wait is bounded and ends at once when the editor has ended."""

import subprocess
import sys

import pyatspi
from gi.repository import GLib

from atspi_waits import WAIT_SECONDS, application, wait_for, watch_editor

def prompt():
    app = application()
    if app is None:
        return None
    for window in app:
        if (window is not None and window.getRole() == pyatspi.ROLE_DIALOG
                and window.getState().contains(pyatspi.STATE_SHOWING)
                and pyatspi.findDescendant(window,
                                           lambda o: o.getRole() == pyatspi.ROLE_PASSWORD_TEXT)):
            return window
    return None


def enter_passphrase(dialog, passphrase):
    field = pyatspi.findDescendant(dialog, lambda o: o.getRole() == pyatspi.ROLE_PASSWORD_TEXT)
    field.queryEditableText().setTextContents(passphrase)
    button = pyatspi.findDescendant(
        dialog, lambda o: o.getRole() == pyatspi.ROLE_PUSH_BUTTON and o.name == "OK")
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press"))
    wait_for("the prompt to close", lambda: prompt() is None)


def everything_said(accessible, found):
    """Every name, description and text of accessible and what it holds."""
    try:
        found.append(accessible.name or "")
        found.append(accessible.description or "")
        try:
            text = accessible.queryText()
            found.append(text.getText(0, -1))
        except NotImplementedError:
            pass
        for child in accessible:
            if child is not None:
                everything_said(child, found)
    except GLib.GError:
        pass  # gone while the tree was walked


def document_text():
    app = application()
    editor = pyatspi.findDescendant(
        app, lambda o: o.getRole() == pyatspi.ROLE_TEXT and o.name == "Document")
    return editor.queryText().getText(0, -1) if editor else ""


def selection(name):
    done = subprocess.run(["xclip", "-o", "-selection", name], capture_output=True, timeout=10)
    return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else ""


def main():
    passphrase, marker = sys.argv[1], sys.argv[2]
    watch_editor(int(sys.argv[3]))

    enter_passphrase(wait_for("the passphrase prompt", prompt), passphrase)
    wait_for("the document", lambda: marker in document_text())
    wait_for("the keyboard in the editor's window", lambda: subprocess.run(
        ["xdotool", "getwindowfocus", "getwindowname"], capture_output=True, timeout=10,
        text=True).stdout.strip() == "Vorlix V0.3")
    # Selected with the keyboard, which makes the primary selection too, then copied.
    subprocess.run(["xdotool", "key", "ctrl+Home", "ctrl+shift+End", "ctrl+c"], check=True,
                   timeout=WAIT_SECONDS)
    wait_for("the text on both selections",
             lambda: marker in selection("clipboard") and marker in selection("primary"))

    faults = []
    # The walk below does reach the text while it shows.
    said = []
    everything_said(application(), said)
    if not any(marker in piece for piece in said):
        print("AT-SPI does not show the document's text even before the lock")
        return 1
    # The freedesktop screen saver's signal, then GNOME's, each from the object its desktop uses.
    for path, interface in (("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"),
                            ("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver")):
        subprocess.run(["dbus-send", "--session", "--type=signal", path,
                        interface + ".ActiveChanged", "boolean:true"],
                       check=True, timeout=WAIT_SECONDS)
        locked = wait_for("the lock's prompt after %s" % interface, prompt)
        said = []
        everything_said(application(), said)
        if any(marker in piece for piece in said):
            faults.append("%s: AT-SPI shows the document's text while locked" % interface)
        for name in ("clipboard", "primary"):
            if marker in selection(name):
                faults.append("%s: the %s selection holds the document's text while locked"
                              % (interface, name))
        print("%s: locked; %d texts seen through AT-SPI" % (interface, len(said)))
        enter_passphrase(locked, passphrase)
        wait_for("the document back", lambda: marker in document_text())
        print("%s: unlocked, the document is back" % interface)
    print("\n".join(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
