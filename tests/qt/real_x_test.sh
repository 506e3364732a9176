#!/usr/bin/env bash
# The editor on a real X server (Xvfb), with no window manager or under openbox, driven by xdotool
# as a user drives it, each outcome judged by what ends up in the vault:
#   - Enter three times in the find box selects the three matches in turn and types nothing over
#     them; Escape gives the editor the focus with the last match selected;
#   - a new vault's two different entries write nothing, two equal ones write a vault that opens
#     with that passphrase;
#   - a strong vault's editor closed while a key is derived ends normally, its vault unchanged
#     (the time from the key that closes it to the end of the process is printed, for reading;
#     its goal is the bench's business).
# Skips (77) only when the X server cannot start.
# Usage: real_x_test.sh EDITOR VAULT_TOOL none|openbox
set -euo pipefail

usage="usage: real_x_test.sh EDITOR VAULT_TOOL none|openbox"
editor=$(realpath "${1:?$usage}")
vault_tool=$(realpath "${2:?$usage}")
manager=${3:?$usage}

test_name=real_x_test
source "$(dirname "$0")/private_display.sh"

fail() {
    echo "real_x_test ($manager): $*" >&2
    exit 1
}

# Runs the command every 50 ms until it succeeds, for at most 30 s.
wait_for() {
    local what=$1
    shift
    for ((i = 0; i < 600; ++i)); do
        if "$@"; then
            return 0
        fi
        sleep 0.05
    done
    fail "gave up waiting for $what"
}

start_private_display
case "$manager" in
    none) ;;
    openbox) start_window_manager ;;
    *) fail "$usage" ;;
esac

title='Vorlix V0.3'

# The visible windows of a title, one id a line.
windows_titled() {
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}
geometry_of() {  # window, WIDTH|HEIGHT
    xdotool getwindowgeometry --shell "$1" 2>/dev/null | sed -n "s/^$2=//p"
}
focused() {
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
# The editor's main window: its one tall window.
main_window() {
    local id
    for id in $(windows_titled "$title"); do
        if [ "$(geometry_of "$id" HEIGHT)" -gt 300 ] 2>/dev/null; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
# The passphrase dialog is 93 pixels high, and each showing is a window of its own. It widens
# for "Enter NEW passphrase ..." and is narrow for its repetition and for "Enter passphrase ...",
# so its width tells which prompt it shows. Holds once the prompt given (wide, narrow or any) is
# shown with the keyboard focus.
prompt_shows() {
    local id width
    for id in $(windows_titled "$title"); do
        [ "$(geometry_of "$id" HEIGHT)" = 93 ] || continue
        width=$(geometry_of "$id" WIDTH)
        case "$1" in
            wide) [ "$width" -gt 233 ] || continue ;;
            narrow) [ "$width" -eq 233 ] || continue ;;
        esac
        focused "$id" && return 0
    done
    return 1
}
# A message box of the program (any other dialog of its title) has the keyboard focus.
message_shows() {
    local id height
    for id in $(windows_titled "$title"); do
        height=$(geometry_of "$id" HEIGHT)
        [ -n "$height" ] && [ "$height" != 93 ] && [ "$height" -le 300 ] || continue
        focused "$id" && return 0
    done
    return 1
}
# Types text and Enter where the keyboard is.
enter() {
    xdotool type --delay 30 "$1"
    xdotool key Return
}

start_editor() {  # folder
    (cd "$1" && QT_QPA_PLATFORM=xcb exec "$editor" 2>>"$work/editor.err") &
    editor_pid=$!
    pids+=("$editor_pid")
    wait_for "the main window" main_window >/dev/null
    main=$(main_window)
    wait_for "the passphrase dialog" prompt_shows any
}
# Waits for the editor to end and checks that it ended normally.
editor_ends() {
    wait_for "the editor to end" sh -c "! kill -0 $editor_pid 2>/dev/null"
    local status=0
    wait "$editor_pid" || status=$?
    [ "$status" -eq 0 ] || fail "the editor ended with status $status: $(cat "$work/editor.err")"
}
open_vault() {  # folder, passphrase file
    "$vault_tool" open --passphrase-file "$2" "$1/Vorlix.bin"
}

# -- Enter in the find box -------------------------------------------------------------------------
mkdir "$work/find"
printf 'find pw\n' >"$work/find.pw"
printf 'abc ABC abc' | "$vault_tool" seal --passphrase-file "$work/find.pw" "$work/find/Vorlix.bin"
start_editor "$work/find"
enter 'find pw'
wait_for "the editor's focus" focused "$main"
xdotool key ctrl+f
wait_for "the find box" sh -c "xdotool search --onlyvisible --name '^Find\$' >/dev/null"
find_box=$(xdotool search --onlyvisible --name '^Find$' | head -1)
wait_for "the find box's focus" focused "$find_box"
xdotool type --delay 30 abc
xdotool key Return Return Return Escape
wait_for "the editor's focus after Escape" focused "$main"
# The third match is selected: what is typed now replaces it, and only it.
xdotool type X
xdotool key ctrl+s
wait_for "the saved document" sh -c "[ \"\$('$vault_tool' open --passphrase-file '$work/find.pw' '$work/find/Vorlix.bin')\" = 'abc ABC X' ]"
xdotool key ctrl+F4
editor_ends

# -- The new passphrase, typed twice ---------------------------------------------------------------
mkdir "$work/new"
printf 'pw\n' >"$work/new.pw"
start_editor "$work/new"
wait_for "Enter NEW passphrase" prompt_shows wide
enter one
wait_for "Repeat the NEW passphrase" prompt_shows narrow
enter two
wait_for "the message that they differ" message_shows
xdotool key Return
wait_for "Enter NEW passphrase again" prompt_shows wide
[ ! -e "$work/new/Vorlix.bin" ] || fail "two different passphrases wrote a vault"
enter pw
wait_for "Repeat the NEW passphrase again" prompt_shows narrow
enter pw
wait_for "the new vault" test -s "$work/new/Vorlix.bin"
wait_for "the editor's focus" focused "$main"
xdotool key ctrl+F4
editor_ends
[ "$(open_vault "$work/new" "$work/new.pw" | od -An -c)" = "" ] ||
    fail "the new vault does not hold an empty document under its passphrase"

# -- A strong vault's editor closed while a key is derived -----------------------------------------
mkdir "$work/strong"
printf 'notes' | "$vault_tool" seal --format age --passphrase-file "$work/new.pw" "$work/strong/Vorlix.bin"
cp "$work/strong/Vorlix.bin" "$work/strong.bin"
start_editor "$work/strong"
# The moment the main window goes off the screen, as the X server reports it.
(stdbuf -oL xev -id "$main" -event structure 2>/dev/null | while read -r event _; do
    if [ "$event" = UnmapNotify ] || [ "$event" = DestroyNotify ]; then
        date +%s%N >"$work/unmapped"
        break
    fi
done) &
pids+=($!)
enter pw
wait_for "the editor's focus" focused "$main"
# The vault opens under the busy pointer; the derivation of the next file's key starts once it is
# open, so the close asked for now comes while it runs.
xdotool key ctrl+F4
editor_ends
ended=$(date +%s%N)
wait_for "the window's end to be seen" test -s "$work/unmapped"
cmp -s "$work/strong.bin" "$work/strong/Vorlix.bin" || fail "closing changed the strong vault"
echo "real_x_test ($manager): the strong vault's editor ended $(((ended - $(cat "$work/unmapped")) / 1000000)) ms after its window went"
