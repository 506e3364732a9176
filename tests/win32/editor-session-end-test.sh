#!/bin/bash
# The Windows session ending under the editor (Wine's end of session sends every window
# WM_QUERYENDSESSION and WM_ENDSESSION, as Windows does at log-off or shutdown): text typed a
# moment before, while the recovery copy's pause has not run out yet, goes to the recovery copy
# then and there, without a question, and the vault is left as it was; the next start offers the
# copy after the passphrase, Yes puts the text back, and a save holds it.
#   tests/win32/editor-session-end-test.sh WINDOWS_BUILD_DIR LINUX_VORLIX_VAULT [openbox]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
. "$here/editor-session.sh"
editor_session_begin "$@"

passphrase="session end"
saved="Saved before the session ended."
unsaved=" Typed just before it ended."
printf '%s\n' "$passphrase" >"$folder/.passphrase"
printf '%s' "$saved" | "$linux_tool" seal --passphrase-file "$folder/.passphrase" "$folder/Vorlix.bin"
rm -f "$folder/.passphrase"
vault_before=$(md5sum <"$folder/Vorlix.bin")

editor_start
editor_open_vault "$passphrase"
wine_expect "the editor takes keys" wine_ready editor 30
xdotool key --clearmodifiers ctrl+End
wine_type "$unsaved"
wine_expect "typing marks the caption" wine_eventually 15 caption_is "*$EDITOR_TITLE"
wine_expect "no recovery copy yet" [ ! -e "$folder/.Vorlix.bin.recovery" ]

timeout 60 wineboot --end-session </dev/null >/dev/null 2>&1
wine_expect "the end of the session writes the recovery copy" \
    wine_eventually 30 test -s "$folder/.Vorlix.bin.recovery"
wine_expect "and ends the program" wine_eventually 30 editor_ended
wine_expect "without a question" bash -c "! grep -Eq '^(message|error|confirm) ' '$VORLIX_TEST_LOG'"
wine_expect "the vault is as it was" [ "$(md5sum <"$folder/Vorlix.bin")" = "$vault_before" ]

editor_start
editor_open_vault "$passphrase"
wine_expect "then offers the recovery copy" \
    wine_next "^confirm Vorlix ended without saving changes made up to .*\. They were kept in \.Vorlix\.bin\.recovery\. Restore them\?$" 30
wine_expect "the question takes keys" wine_ready box 30
box=$(wine_wait_window Confirm 15) && wine_uncover "$box" "$main" && editor_screenshot restore-question
wine_keys_to "$main"
xdotool key y
wine_expect "Yes puts the text back, unsaved" wine_eventually 15 caption_is "*$EDITOR_TITLE"
wine_expect "the editor takes keys again" wine_ready editor 30
xdotool key --clearmodifiers ctrl+s
wine_expect "Save takes the mark away" wine_eventually 30 caption_is "$EDITOR_TITLE"
opened=$(linux_open "$passphrase" 2>&1)
wine_expect "the saved vault holds the text typed before the end (got \"$opened\")" \
    [ "$opened" = "$saved$unsaved" ]
wine_expect "the recovery copy is gone after the save" [ ! -e "$folder/.Vorlix.bin.recovery" ]
xdotool key --clearmodifiers ctrl+F4
wine_expect "Ctrl+F4 with nothing unsaved ends the program" wine_eventually 30 editor_ended
editor_session_end
