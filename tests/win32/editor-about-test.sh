#!/bin/bash
# The Windows editor's About dialog under Wine: About on the menu bar (Alt+A) opens it with the
# keyboard on OK; its link, reached with Tab and taken with Enter, or clicked, hands the program's
# web address to the shell, which under Wine runs the desktop's opener of web addresses (xdg-open):
# a stand-in for it, first in the search path of this run only, records the address, which is
# exactly the program's, once per use, with no error box. Escape and Enter each close the dialog
# and give the keyboard back to the document. Nothing in the Wine prefix changes. A screenshot of
# the dialog goes to BUILD_DIR/screenshots/editor-about-test[-openbox]/.
#   tests/win32/editor-about-test.sh WINDOWS_BUILD_DIR LINUX_VORLIX_VAULT [openbox]
# Exit status 0 when every check held, 1 when one failed, 77 (skipped) without the Windows editor,
# Wine, Xvfb or xdotool.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
. "$here/editor-session.sh"

web_address="https://vorlix.example.org/"
# Wine's new processes take the search path of the process that starts them, so the stand-in
# is put first before the session starts; it reaches the programs of this run and no others.
opener=$(mktemp -d "${TMPDIR:-/tmp}/vorlix-wine-opener.XXXXXX")
addresses="$opener/addresses"
cat >"$opener/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$addresses"
EOF
chmod +x "$opener/xdg-open"
export PATH="$opener:$PATH"
editor_session_begin "$@"
trap 'wine_session_stop; rm -rf "$folder" "$opener"' EXIT

# The addresses the stand-in was given number COUNT, each exactly the program's web address.
opened_times() {
    [ -f "$addresses" ] && [ "$(grep -cxF -- "$web_address" "$addresses")" -eq "$1" ] &&
        [ "$(wc -l <"$addresses")" -eq "$1" ]
}
# The About dialog: the narrowest visible window with the program's title, narrower than the
# main window (Wine gives a window's client area an X window of its own, of the same title).
about_shown() {
    local id WIDTH HEIGHT X Y SCREEN WINDOW best= narrowest=600
    for id in $(xdotool search --onlyvisible --name "^${EDITOR_TITLE}\$" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        if [ "$WIDTH" -lt "$narrowest" ]; then
            best=$id
            narrowest=$WIDTH
        fi
    done
    [ -n "$best" ] && echo "$best"
}
about_window() { wine_eventually 15 about_shown >/dev/null && about_shown; }
about_gone() { ! about_shown >/dev/null; }

editor_start
editor_new_vault "about pass"
wine_expect "the editor takes keys" wine_ready editor 30

xdotool key --clearmodifiers alt+a
wine_expect "Alt+A opens About, the keyboard on OK" wine_ready about 30
about=$(about_window) && {
    wine_uncover "$about" "$main"
    editor_screenshot about "$about"
    wine_keys_to "$main"
}
xdotool key Tab
wine_expect "Tab: the link" wine_ready about 15
xdotool key Return
wine_expect "Enter on the link hands the program's web address to the shell" \
    wine_eventually 30 opened_times 1
xdotool key Escape
wine_expect "Escape closes About, the keyboard back in the document" wine_ready editor 30
wine_expect "the dialog is gone" wine_eventually 15 about_gone

# A click on the link, at its place in the dialog's client area (493 pixels wide at 96 dpi; a
# window taken in its frame is wider by the frame, and taller by the frame and the caption): the
# link lies at the right end of the top line, and takes in the point 360 pixels from the left
# however wide its font makes it.
xdotool key --clearmodifiers alt+a
wine_expect "Alt+A opens About again" wine_ready about 30
about=$(about_window) && {
    eval "$(xdotool getwindowgeometry --shell "$about")"
    frame=$(((WIDTH - 493) / 2))
    top=$((frame > 0 ? frame + 19 : 0))  # Wine's caption: 19 pixels at 96 dpi
    # Relative to the window: under a window manager the position xdotool reports is off by the
    # frame the manager adds.
    xdotool mousemove --sync --window "$about" $((frame + 360)) $((top + 12)) click 1
    wine_expect "a click on the link hands the address to the shell once more" \
        wine_eventually 30 opened_times 2
    wine_keys_to "$main"
}
# The click leaves the keyboard on the link: Escape closes the dialog.
xdotool key Escape
wine_expect "Escape closes it again" wine_ready editor 30

# Opened anew, the keyboard is on OK again: Enter closes the dialog.
xdotool key --clearmodifiers alt+a
wine_expect "Alt+A opens About a third time" wine_ready about 30
xdotool key Return
wine_expect "Enter closes About through OK" wine_ready editor 30
wine_expect "the dialog is gone" wine_eventually 15 about_gone
wine_expect "the link was used only where it was taken" opened_times 2
wine_expect "no box was shown (no error calling the browser)" \
    bash -c "! grep -Eq '^(message|error|confirm) ' '$VORLIX_TEST_LOG'"

xdotool key --clearmodifiers ctrl+F4
wine_expect "Ctrl+F4 with nothing unsaved ends the program" wine_eventually 30 editor_ended
editor_session_end
