#!/usr/bin/env bash
# The clipboard as other programs see it, on a private X server (Xvfb), without a window manager
# and with openbox, the editor driven by xdotool and the clipboard read and written by xclip:
# - text copied in Vorlix (and selected, for the primary selection) is gone from both once Vorlix
#   has ended;
# - text another program put there after the copy is still there after Vorlix has ended;
# - with the clipboard cleared a second after a copy (Preferences), the copied text is gone while
#   Vorlix still runs;
# - the caption shows the unsaved-changes mark, Redo and zoom work by their keys (and the wheel),
#   and the window's place and the zoom are kept for the next start.
# Skips (77) only when the X server cannot start.
# Usage: clipboard_end_test.sh EDITOR VAULT_TOOL
set -euo pipefail

editor=$(realpath "${1:?usage: clipboard_end_test.sh EDITOR VAULT_TOOL}")
vault_tool=$(realpath "${2:?usage: clipboard_end_test.sh EDITOR VAULT_TOOL}")

test_name=clipboard_end_test
source "$(dirname "$0")/private_display.sh"

touch "$work/steps.log" "$work/editor.log"
# The first failure ends the test, with what led to it.
fail() {
    echo "clipboard_end_test ($mode): $*" >&2
    echo "--- steps" >&2
    cat "$work/steps.log" >&2
    echo "--- editor's messages" >&2
    cat "$work/editor.log" >&2
    exit 1
}

# Waits up to 30 seconds for a command to succeed.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 300); do
        if "$@" >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    fail "gave up waiting for $what"
}

clipboard() { timeout 10 xclip -o -selection "$1" 2>/dev/null || true; }
holds() { [ "$(clipboard "$1")" = "$2" ]; }
empty() { [ -z "$(clipboard "$1")" ]; }
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! kill -0 "$1" 2>/dev/null; }
# The main window's caption ("Vorlix V0.3", with "*" in front while there are unsaved changes).
main_window() { xdotool search --onlyvisible --name 'Vorlix V0\.3$' | head -n 1; }

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf 'clip test\n' >"$work/passphrase"
printf 'secret line\r\nsecond line' |
    "$vault_tool" seal --passphrase-file "$work/passphrase" "$work/Vorlix.bin"

step() { echo "clipboard_end_test ($mode): $*" >>"$work/steps.log"; }

# Starts the editor on the vault and types the passphrase; editor_pid is its process.
start_editor() {
    step "start"
    (cd "$work" && QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" exec "$editor") \
        >>"$work/editor.log" 2>&1 &
    editor_pid=$!
    pids+=("$editor_pid")
    # The passphrase dialog, captioned as the main window is, but the smaller of the two.
    wait_for "the passphrase dialog" bash -c \
        '[ "$(xdotool search --onlyvisible --name "^Vorlix V0\.3$" | wc -l)" -eq 2 ]'
    local dialog
    dialog=$(for window in $(xdotool search --onlyvisible --name '^Vorlix V0\.3$'); do
        xdotool getwindowgeometry "$window" |
            sed -n "s/ *Geometry: \([0-9]*\)x.*/\1 $window/p"
    done | sort -n | head -n 1 | cut -d' ' -f2)
    wait_for "the passphrase dialog to have the keyboard" bash -c \
        "[ \"\$(xdotool getwindowfocus)\" = $dialog ]"
    step "passphrase"
    xdotool type --delay 30 "clip test"
    xdotool key Return
    wait_for "the document" bash -c \
        '[ "$(xdotool search --onlyvisible --name "Vorlix V0\.3" | wc -l)" -eq 1 ] &&
         xdotool getwindowfocus getwindowname | grep -q "^Vorlix V0\.3$"'
}

# Ends the editor with Ctrl+F4 and waits for its end.
end_editor() {
    xdotool key ctrl+F4
    wait_for "the editor to end" ended "$editor_pid"
    step "ended"
}

# The first line selected with the keyboard (the primary selection), then copied.
copy_first_line() {
    xdotool key ctrl+Home shift+End
    xdotool key ctrl+c
    wait_for "the copy on the clipboard" holds clipboard "secret line"
    wait_for "the selection as the primary selection" holds primary "secret line"
}

run_checks() {
    rm -rf "$work/config"

    # Vorlix's own text is gone once it has ended.
    start_editor
    copy_first_line
    end_editor
    empty clipboard || fail "the clipboard still holds \"$(clipboard clipboard)\" after the end"
    empty primary || fail "the primary selection still holds \"$(clipboard primary)\" after the end"

    # Another program's text, put there after Vorlix's, stays.
    start_editor
    copy_first_line
    printf 'from another program' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
    pids+=($!)
    printf 'selected elsewhere' | xclip -quiet -selection primary >/dev/null 2>&1 &
    pids+=($!)
    wait_for "the other program's copy" holds clipboard "from another program"
    wait_for "the other program's selection" holds primary "selected elsewhere"
    # The caption's mark while there are unsaved changes, gone with the save.
    xdotool key End space
    wait_for "the unsaved-changes mark" bash -c \
        'xdotool search --onlyvisible --name "^\*Vorlix V0\.3$" | grep -q .'
    xdotool key BackSpace ctrl+s
    wait_for "the mark to go with the save" bash -c \
        '! xdotool search --onlyvisible --name "^\*Vorlix V0\.3$" | grep -q .'
    # The window moved, to be found there at the next start.
    xdotool windowmove "$(main_window)" 40 60
    sleep 1
    local placed
    placed=$(xdotool getwindowgeometry "$(main_window)" | sed -n 's/ *Position: \([0-9]*,[0-9]*\).*/\1/p')
    end_editor
    holds clipboard "from another program" ||
        fail "the other program's copy became \"$(clipboard clipboard)\""
    holds primary "selected elsewhere" ||
        fail "the other program's selection became \"$(clipboard primary)\""

    # The window comes back where it was.
    start_editor
    local again
    again=$(xdotool getwindowgeometry "$(main_window)" | sed -n 's/ *Position: \([0-9]*,[0-9]*\).*/\1/p')
    [ -n "$placed" ] && [ "$again" = "$placed" ] ||
        fail "the window came back at $again, not at $placed where it was"
    # Redo by both keys, seen in what a copy of the line gives.
    xdotool key End x ctrl+z ctrl+y ctrl+z ctrl+shift+z ctrl+Home shift+End ctrl+c
    wait_for "the line edited, undone and redone" holds clipboard "secret linex"
    xdotool key ctrl+z ctrl+s
    # Zoom by the keys and by the wheel: two steps larger, kept in the settings at the end.
    xdotool key ctrl+plus ctrl+equal ctrl+minus
    xdotool mousemove --window "$(main_window)" 300 300
    xdotool keydown ctrl click 4 keyup ctrl
    end_editor
    grep -q '^zoom=2$' "$work/config/vorlix/vorlix.conf" ||
        fail "the zoom kept is not 2 steps: $(cat "$work/config/vorlix/vorlix.conf")"

    # Cleared a second after the copy, while Vorlix runs.
    printf '[clipboard]\nclearAfterCopy=true\nclearSeconds=1\n' >"$work/config/vorlix/vorlix.conf"
    start_editor
    xdotool key ctrl+a ctrl+c
    wait_for "the copy on the clipboard" holds clipboard $'secret line\nsecond line'
    wait_for "the clipboard to be cleared after a second" empty clipboard
    running "$editor_pid" || fail "the editor ended before the clipboard was cleared"
    end_editor
}

start_private_display

mode="no window manager"
run_checks

mode="openbox"
start_window_manager
run_checks

echo "clipboard_end_test: all good"
