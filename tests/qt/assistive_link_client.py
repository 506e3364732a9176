"""An assistive technology's view of the About dialog's link, through AT-SPI as a screen reader
gets it: opens the vault with the passphrase, runs About with its key, then finds the link,
checks its role, name, states and actions, moves the focus to it and presses it.

Usage: assistive_link_client.py PASSPHRASE OPENED_FILE EDITOR_PID, where OPENED_FILE is where the
stand-in browser writes each address it is asked to open and EDITOR_PID is the editor's process.
Prints what it sees; exits 0 when the link is what it should be, 1 when not. Every wait ends
after a few seconds, and at once when the editor has ended."""

import os
import subprocess
import sys

import pyatspi
from atspi_waits import WAIT_SECONDS, application, wait_for, watch_editor

WEB_ADDRESS = "https://vorlix.example.org/"


def states(accessible):
    return sorted(pyatspi.stateToString(state) for state in accessible.getState().getStates())


def action_names(accessible):
    action = accessible.queryAction()
    return [action.getName(i) for i in range(action.nActions)]


def do_action(accessible, name):
    action = accessible.queryAction()
    if not action.doAction(action_names(accessible).index(name)):
        raise RuntimeError("action %s refused on %s" % (name, accessible.getRoleName()))


def showing_dialog(containing_role):
    app = application()
    if app is None:
        return None
    for window in app:
        if (window is not None and window.getRole() == pyatspi.ROLE_DIALOG
                and window.getState().contains(pyatspi.STATE_SHOWING)
                and pyatspi.findDescendant(window, lambda o: o.getRole() == containing_role)):
            return window
    return None


def main():
    passphrase, opened_file = sys.argv[1], sys.argv[2]
    watch_editor(int(sys.argv[3]))

    prompt = wait_for("the passphrase prompt", lambda: showing_dialog(pyatspi.ROLE_PASSWORD_TEXT))
    field = pyatspi.findDescendant(prompt, lambda o: o.getRole() == pyatspi.ROLE_PASSWORD_TEXT)
    field.queryEditableText().setTextContents(passphrase)
    do_action(pyatspi.findDescendant(
        prompt, lambda o: o.getRole() == pyatspi.ROLE_PUSH_BUTTON and o.name == "OK"), "Press")
    wait_for("the prompt to close", lambda: showing_dialog(pyatspi.ROLE_PASSWORD_TEXT) is None)

    # About is run with its key, Alt+A, as a user would: pressing it through AT-SPI would run the
    # modal dialog's event loop before the press is answered, and the call would wait in vain.
    wait_for("the editor's window to be active", lambda: pyatspi.findDescendant(
        application(), lambda o: o.getRole() == pyatspi.ROLE_FRAME
        and o.getState().contains(pyatspi.STATE_ACTIVE)))
    subprocess.run(["xdotool", "key", "alt+a"], check=True, timeout=WAIT_SECONDS)
    # The About dialog is the one with the program's picture.
    dialog = wait_for("the About dialog", lambda: showing_dialog(pyatspi.ROLE_IMAGE))
    link = pyatspi.findDescendant(dialog, lambda o: o.name == WEB_ADDRESS)
    if link is None:
        print("nothing in the About dialog is named by the web address")
        return 1
    print("link: role=%s name=%r states=%s actions=%s"
          % (link.getRoleName(), link.name, states(link), action_names(link)))

    faults = []
    if link.getRole() != pyatspi.ROLE_LINK:
        faults.append("the web address is not a link but a " + link.getRoleName())
    for state in ("focusable", "showing", "enabled"):
        if state not in states(link):
            faults.append("the link is not " + state)
    if "Press" not in action_names(link):
        faults.append("the link cannot be pressed")
    if faults:
        print("\n".join(faults))
        return 1

    do_action(link, "SetFocus")
    wait_for("the focus on the link", lambda: link.getState().contains(pyatspi.STATE_FOCUSED))
    do_action(link, "Press")

    def opened():
        if not os.path.exists(opened_file):
            return None
        with open(opened_file, encoding="utf-8") as addresses:
            return addresses.read().split()

    print("opened: %s" % wait_for("the browser to be asked", opened))
    if opened() != [WEB_ADDRESS]:
        print("the press opened something other than the web address, once")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
