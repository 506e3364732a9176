#!/bin/bash
# Drives the window layer's demo under Wine and Xvfb with xdotool: every window of the program
# once, each looked at in a screenshot, and the answers read back from the demo's log.
#   tests/win32/demo/run-demo.sh BUILD_DIR [openbox]
# Screenshots go to BUILD_DIR/screenshots[-openbox]/; each dialog is moved off the main window
# for its screenshot (see wine_uncover). Exit status 0 when every check held.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
manager=${2:-}
. "$here/../wine-session.sh"

shots="$build/screenshots${manager:+-$manager}"
mkdir -p "$shots"
export VORLIX_TEST_LOG="$build/demo${manager:+-$manager}.log"
failures=0

check() {  # check DESCRIPTION PATTERN: the log has a line matching PATTERN
    if wine_wait_line "$VORLIX_TEST_LOG" "$2" 15; then
        echo "ok   $1"
    else
        echo "FAIL $1 (log: $(tr '\n' '|' <"$VORLIX_TEST_LOG"))"
        failures=$((failures + 1))
    fi
}

# Starts the demo showing $1; main holds the main window's id once its text is in place.
start_demo() {
    rm -f "$VORLIX_TEST_LOG"
    # The previous run's windows are gone first, so the titles found are this run's.
    local deadline=$((SECONDS + 15))
    while xdotool search --onlyvisible --name '^Vorlix V0.3$' >/dev/null 2>&1 &&
        [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.2
    done
    VORLIX_DEMO_SHOW=$1 wine_start "$build/bin/vorlix_win32_demo.exe"
    main=$(wine_wait_window "Vorlix V0.3" 60) || return 1
    wine_wait_line "$VORLIX_TEST_LOG" '^text ' 30 || return 1
}

end_demo() {
    local main=$1
    wine_activate "$main" centre 2>/dev/null
    xdotool key --clearmodifiers ctrl+F4
    wine_wait_line "$VORLIX_TEST_LOG" '^close ' 15 >/dev/null 2>&1 || kill "$WINE_PID" 2>/dev/null
    wait "$WINE_PID" 2>/dev/null
}

wine_session_start "$build" "$manager" || exit 1
trap wine_session_stop EXIT

# The main window, its menus and its pop-up menu.
start_demo none || exit 1
sleep 0.5
wine_screenshot "$shots/main.png"
wine_activate "$main" centre
xdotool key --clearmodifiers alt+f
sleep 0.5
wine_screenshot "$shots/menu-file.png"
xdotool key Escape Escape
xdotool key --clearmodifiers alt+e
sleep 0.5
wine_screenshot "$shots/menu-edit.png"
xdotool key Escape Escape
xdotool key --clearmodifiers shift+F10
sleep 0.5
wine_screenshot "$shots/popup-keyboard.png"
xdotool key Escape
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 300)) $((Y + 300)) click 3
sleep 0.5
wine_screenshot "$shots/popup-mouse.png"
xdotool key Escape
# Select All and Copy through the shortcuts; the X clipboard holds what Windows' does.
wine_activate "$main" centre
xdotool key --clearmodifiers ctrl+a ctrl+c
sleep 0.5
if xclip -o -selection clipboard 2>/dev/null | tr -d '\0' | grep -q "abc at the end"; then
    echo "ok   Ctrl+A Ctrl+C puts the text on the clipboard"
else
    echo "FAIL Ctrl+A Ctrl+C puts the text on the clipboard"
    failures=$((failures + 1))
fi
check "a copy carries the formats that keep it private" \
    '^clipboard:.* ExcludeClipboardContentFromMonitorProcessing CanIncludeInClipboardHistory CanUploadToCloudClipboard'
# Typing goes into the editor and raises the change event; Ctrl+F4 closes through the query.
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 50 "XYZ"
end_demo "$main"
check "typed text reaches the document" '^abc at the endXYZ$'
check "line breaks come back as CR LF" $'^close abc ABC abc\r$'

# Find: abc three times in the first line, once on the last, then "not found".
start_demo find || exit 1
find=$(wine_wait_window "Find" 30) || exit 1
sleep 0.5
wine_screenshot "$shots/find.png"
wine_activate "$find"
xdotool type --delay 50 "abc"
# Positions count a line break as two: the last line starts at 163.
for expected in 0 4 8 163; do
    wine_activate "$find"
    xdotool key Return
    check "Find Next finds $expected" "^found $expected\$"
    check "  and selects it" "^selected $expected 3\$"
    sed -i '/^found /d; /^selected /d' "$VORLIX_TEST_LOG"
done
wine_activate "$find"
xdotool key Return
check "Find Next after the last match" '^found -1$'
box=$(wine_wait_other_window "Vorlix V0.3" "$main" 15) && {
    sleep 0.3
    wine_uncover "$box" "$main"
    wine_screenshot "$shots/not-found.png"
    wine_activate "$box"
    xdotool key Return
}
end_demo "$main"

# What only the real control can tell: a text that looks like rich text stays plain, the
# control's own break characters and a lone CR LF come back as they were, and 1 MiB of lines
# keeps its length, its search and its bytes.
VORLIX_DEMO_MIB=1 start_demo probe || exit 1
check "rich-text markup is plain text" '^rtf 13 13 same$'
check "U+2029, VT, FF, U+2028 and CR LF come back" '^breaks same '
# Selection starts 0 2 3 4 6 9 read back; a selection over the break; searches from between the
# CR and the LF, across the break, and for a letter before the start.
check "positions around a line break" '^positions 0 2 2 4 6 6 \| 4 4 1 -1$'
check "1 MiB: length in positions" '^large length [0-9]+ ms 1048582$'
check "1 MiB: a match at the end" '^large find [0-9]+ ms 1048576$'
check "1 MiB: the unedited text is the bytes placed" '^large text unedited [0-9]+ ms same$'
check "1 MiB: the edited text is read back whole" '^large text edited [0-9]+ ms same$'
wine_wait_line "$VORLIX_TEST_LOG" '^probe done$' 120
end_demo "$main"

# The menus: items, order, access keys and shortcut texts.
start_demo menus || exit 1
check "menu bar" '^menu: \[&File\] \[&Edit\] \[&About\]$'
check "File menu" $'^menu &File: \\[Load\tCtrl\\+L\\] \\[Save\tCtrl\\+S\\] \\[Change Passphrase...\\] \\[-\\] \\[Exit\tCtrl\\+F4\\]$'
check "Edit menu" $'^menu &Edit: \\[Undo\tCtrl\\+Z\\] \\[-\\] \\[Find\tCtrl\\+F\\] \\[-\\] \\[Cut\tCtrl\\+X\\] \\[Copy\tCtrl\\+C\\] \\[Paste\tCtrl\\+V\\] \\[Select All\tCtrl\\+A\\] \\[Clear\\]$'
check "pop-up menu" $'^popup: \\[Undo\tCtrl\\+Z\\] \\[-\\] \\[Find\tCtrl\\+F\\] \\[-\\] \\[Copy\tCtrl\\+C\\] \\[Cut\tCtrl\\+X\\] \\[Paste\tCtrl\\+V\\] \\[Select All\tCtrl\\+A\\]$'
# The end of the session keeps the unsaved text first.
timeout 30 wine wineboot --end-session </dev/null >/dev/null 2>&1
check "the end of the session asks for the recovery copy" '^keep$'
kill "$WINE_PID" 2>/dev/null
wait "$WINE_PID" 2>/dev/null

# The passphrase dialog: typed text, Enter for OK.
start_demo prompt || exit 1
dialog=$(wine_wait_other_window "Vorlix V0.3" "$main" 30) || exit 1
sleep 0.5
wine_uncover "$dialog" "$main"
wine_screenshot "$shots/prompt.png"
wine_activate "$dialog"
xdotool type --delay 50 "s3cret"
xdotool key Return
check "passphrase dialog: Enter gives OK and the text" '^prompt ok s3cret$'
end_demo "$main"

start_demo prompt || exit 1
dialog=$(wine_wait_other_window "Vorlix V0.3" "$main" 30) || exit 1
wine_activate "$dialog"
xdotool type --delay 50 "x"
xdotool key Escape
check "passphrase dialog: Escape gives Cancel" '^prompt cancel'
end_demo "$main"

# Change Passphrase: both fields, the strong box ticked as asked.
start_demo change || exit 1
dialog=$(wine_wait_window "Change Passphrase" 30) || exit 1
sleep 0.5
wine_uncover "$dialog" "$main"
wine_screenshot "$shots/change-passphrase.png"
wine_activate "$dialog"
xdotool type --delay 50 "new1"
xdotool key Tab
xdotool type --delay 50 "new2"
xdotool key Return
check "Change Passphrase: both entries and the box" '^change ok new1 new2 strong$'
end_demo "$main"

# About: Escape closes it through OK.
start_demo about || exit 1
dialog=$(wine_wait_other_window "Vorlix V0.3" "$main" 30) || exit 1
sleep 0.5
wine_uncover "$dialog" "$main"
wine_screenshot "$shots/about.png"
wine_activate "$dialog"
xdotool key Escape
check "About closes with Escape" '^about closed$'
end_demo "$main"

# The boxes.
start_demo confirm || exit 1
box=$(wine_wait_window "Confirm" 30) || exit 1
sleep 0.5
wine_uncover "$box" "$main"
wine_screenshot "$shots/confirm.png"
wine_activate "$box"
xdotool key n
check "Confirm: N answers No" '^confirm no$'
end_demo "$main"

start_demo error || exit 1
box=$(wine_wait_other_window "Vorlix V0.3" "$main" 30) || exit 1
sleep 0.5
wine_uncover "$box" "$main"
wine_screenshot "$shots/error.png"
wine_activate "$box"
xdotool key Return
end_demo "$main"

echo "$failures failed"
[ "$failures" -eq 0 ]
