#!/bin/bash
# The Windows editor's first run under Wine, driven with xdotool: started with no argument in an
# empty folder, vorlix.exe asks for a new passphrase twice and writes the vault; text typed into
# the editor marks the caption with an asterisk, Save takes it away again, and the Linux
# vorlix-vault opens the vault written to exactly the typed text; File > Lock hides it behind the
# passphrase prompt until the passphrase brings it back, and a save after it holds the text from
# before the lock and what was typed since. Screenshots of the passphrase prompt, the main window
# and the locked window go to BUILD_DIR/screenshots-editor[-openbox]/.
#   tests/win32/editor-save-test.sh WINDOWS_BUILD_DIR LINUX_VORLIX_VAULT [openbox]
# With openbox, a window manager runs on the X server. Exit status 0 when every check held, 1
# when one failed, 77 (skipped) without the Windows editor, Wine, Xvfb or xdotool. The program
# runs in a Wine prefix of its own inside the build folder, so that ending its server leaves the
# other Windows tests alone.
set -u
here=$(cd "$(dirname "$0")" && pwd)
SKIP=77
if [ ! -x "$1/bin/vorlix.exe" ]; then
    echo "skipped: no $1/bin/vorlix.exe (make windows builds it)"
    exit $SKIP
fi
for tool in wine wineserver Xvfb xdotool xwd convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit $SKIP
    fi
done
build=$(cd "$1" && pwd)
linux_tool=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
manager=${3:-}
. "$here/wine-session.sh"

title="Vorlix V0.3"
passphrase="wine pass 42"
typed="Typed under Wine, saved on Windows."
shots="$build/screenshots-editor${manager:+-$manager}"
mkdir -p "$shots"

# The visible window titled exactly $title other than the main window: the passphrase prompt.
prompt_window() {
    local id
    for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
        if [ "$id" != "$main" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# The largest visible window titled exactly $title: the main window (702 x 649 at 96 dpi), which
# shows before its timer asks for the passphrase.
main_window() {
    local id WIDTH HEIGHT X Y SCREEN WINDOW best= area=0
    for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ $((WIDTH * HEIGHT)) -gt "$area" ] && [ "$WIDTH" -gt 500 ]; then
            best=$id
            area=$((WIDTH * HEIGHT))
        fi
    done
    [ -n "$best" ] && echo "$best"
}

# Types text into the prompt and presses Enter.
answer_prompt() {
    local prompt
    prompt=$(wine_eventually 15 prompt_window && prompt_window) || return 1
    wine_activate "$prompt"
    xdotool type --delay 40 -- "$1"
    xdotool key Return
}

caption_is() {
    xdotool getwindowname "$main" 2>/dev/null | grep -qxF -- "$1"
}

folder=$(mktemp -d "${TMPDIR:-/tmp}/vorlix-wine-editor.XXXXXX")
export WINE_SESSION_PREFIX="$build/wine-prefix-editor${manager:+-$manager}"
export VORLIX_TEST_LOG="$folder/test.log"
wine_session_start "$build" "$manager" || exit 1
trap 'wine_session_stop; rm -rf "$folder"' EXIT

cd "$folder" || exit 1
wine_start "$build/bin/vorlix.exe"
main=$(wine_eventually 60 main_window && main_window) || {
    echo "FAIL the main window did not show within 60 s"
    exit 1
}
wine_expect "no vault: the new passphrase is asked" \
    wine_wait_line "$VORLIX_TEST_LOG" "^prompt Enter NEW passphrase to encrypt your data$" 30
sleep 0.5
wine_uncover "$(prompt_window)" "$main"
wine_screenshot "$shots/prompt-new.png"
answer_prompt "$passphrase" || wine_expect "the prompt is answered" false
wine_expect "then asked again" \
    wine_wait_line "$VORLIX_TEST_LOG" "^prompt Repeat the NEW passphrase$" 30
answer_prompt "$passphrase" || wine_expect "the repeated prompt is answered" false
wine_expect "both entries agree: the vault is written" wine_eventually 30 test -s "$folder/Vorlix.bin"
first_vault=$(md5sum <"$folder/Vorlix.bin")

wine_expect "the caption is the title" wine_eventually 15 caption_is "$title"
wine_activate "$main" centre
xdotool type --delay 40 -- "$typed"
wine_expect "typing marks the caption" wine_eventually 15 caption_is "*$title"
sleep 0.3
wine_screenshot "$shots/main-typed.png" "$main"
xdotool key --clearmodifiers ctrl+s
wine_expect "Save takes the mark away" wine_eventually 30 caption_is "$title"
vault_changed() { [ "$(md5sum <"$folder/Vorlix.bin")" != "$first_vault" ]; }
wine_expect "and rewrites the vault" wine_eventually 15 vault_changed

printf '%s\n' "$passphrase" >"$folder/passphrase"
opened=$("$linux_tool" open --passphrase-file "$folder/passphrase" "$folder/Vorlix.bin" 2>&1)
status=$?
wine_expect "the Linux tool opens the vault (status $status)" [ "$status" -eq 0 ]
wine_expect "to the typed text (got \"$opened\")" [ "$opened" = "$typed" ]

# File > Lock (Ctrl+Shift+L): the document goes behind the passphrase prompt, and the passphrase
# brings the text back, unchanged and saved as before; what is typed then is saved with it.
xdotool key --clearmodifiers ctrl+shift+l
wine_expect "Lock asks for the passphrase" \
    wine_wait_line "$VORLIX_TEST_LOG" "^prompt Enter passphrase to decrypt your data$" 30
sleep 0.5
wine_screenshot "$shots/locked.png"
answer_prompt "$passphrase" || wine_expect "the lock's prompt is answered" false
sleep 1  # the prompt hides, the text is opened and placed, the editor takes the focus
more=" More after the lock."
wine_activate "$main" centre
xdotool type --delay 40 -- "$more"
wine_expect "the unlocked editor takes typing again" wine_eventually 15 caption_is "*$title"
saved_vault=$(md5sum <"$folder/Vorlix.bin")
xdotool key --clearmodifiers ctrl+s
wine_expect "Save after the lock takes the mark away" wine_eventually 30 caption_is "$title"
vault_saved_again() { [ "$(md5sum <"$folder/Vorlix.bin")" != "$saved_vault" ]; }
wine_expect "and rewrites the vault" wine_eventually 15 vault_saved_again
opened=$("$linux_tool" open --passphrase-file "$folder/passphrase" "$folder/Vorlix.bin" 2>&1)
status=$?
wine_expect "the Linux tool opens the vault saved after the lock (status $status)" [ "$status" -eq 0 ]
wine_expect "to the text from before the lock and the text typed after it (got \"$opened\")" \
    [ "$opened" = "$typed$more" ]

xdotool key --clearmodifiers ctrl+F4
program_ended() { ! kill -0 "$WINE_PID" 2>/dev/null; }
wine_expect "Ctrl+F4 with nothing unsaved ends the program" wine_eventually 30 program_ended
wine_expect "no box was shown" bash -c "! grep -Eq '^(message|error|confirm) ' '$VORLIX_TEST_LOG'"
exit $((WINE_FAILURES > 0))
