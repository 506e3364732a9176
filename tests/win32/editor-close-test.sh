#!/bin/bash
# The Windows editor's question when a changed document is closed, under Wine, over a vault sealed
# by the Linux vorlix-vault. Closing with unsaved text asks "Save Changes ?": Yes (File > Exit,
# Ctrl+F4) saves and ends, and the Linux tool opens the vault to the text typed; No (the window's
# close, Alt+F4) ends without saving, the vault byte for byte as it was and the edits kept in the
# recovery copy beside it. When the save asked for cannot be written (the vault made read-only,
# which Wine refuses to replace), the box "Error Saving file: Vorlix.bin" shows, the window stays
# open with the text still marked unsaved, and once the vault can be written again Save writes that
# text. Screenshots of the question and the error box go to
# BUILD_DIR/screenshots/editor-close-test[-openbox]/.
#   tests/win32/editor-close-test.sh WINDOWS_BUILD_DIR LINUX_VORLIX_VAULT [openbox]
# Exit status 0 when every check held, 1 when one failed, 77 (skipped) without the Windows
# editor, the Linux tool, Wine, Xvfb or xdotool.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
. "$here/editor-session.sh"
editor_session_begin "$@"

passphrase="close pass"
document="Kept text."
printf '%s' "$document" | linux_seal "$passphrase" ||
    { echo "FAIL the Linux tool could not seal the vault"; exit 1; }
recovery="$folder/.Vorlix.bin.recovery"

# Starts the editor on the vault and types TEXT at the end of the document.
open_and_type() {
    editor_start
    wine_expect "$2: the vault's passphrase is asked" \
        wine_next "^prompt Enter passphrase to decrypt your data$" 30
    answer_prompt "$passphrase" || wine_expect "$2: the prompt takes keys" false
    wine_expect "$2: the document opens into the editor" wine_ready editor 30
    xdotool key --clearmodifiers ctrl+End
    wine_type "$1"
    wine_expect "$2: typing marks the caption" wine_eventually 15 caption_is "*$EDITOR_TITLE"
}

# Closes the window with KEYS and waits for the question, ready for its answer.
close_asks() {
    xdotool key --clearmodifiers "$1"
    wine_expect "$2: closing asks whether to save" wine_next "^confirm Save Changes \\?$" 30
    wine_expect "$2: the question takes keys" wine_ready box 30
}

vault_sum() { md5sum <"$folder/Vorlix.bin"; }

# Yes: saved, then ended.
open_and_type " Yes typed." "Yes"
close_asks ctrl+F4 "Yes"
question=$(wine_wait_window Confirm 15) && wine_uncover "$question" "$main"
editor_screenshot save-changes
wine_keys_to "$main"
xdotool key y
wine_expect "Yes: the program ends" wine_eventually 30 editor_ended
opened=$(linux_open "$passphrase" 2>&1)
wine_expect "Yes: the Linux tool opens the vault to the typed text (got \"$opened\")" \
    [ "$opened" = "$document Yes typed." ]
wine_expect "Yes: no recovery copy is left" [ ! -e "$recovery" ]

# No: ended, nothing written to the vault.
saved=$(vault_sum)
open_and_type " No typed." "No"
close_asks alt+F4 "No"
xdotool key n
wine_expect "No: the program ends" wine_eventually 30 editor_ended
wine_expect "No: the vault is byte for byte as it was" [ "$(vault_sum)" = "$saved" ]
kept=$(linux_open "$passphrase" "$recovery" 2>&1)
wine_expect "No: the recovery copy keeps the unsaved text (got \"$kept\")" \
    [ "$kept" = "$document Yes typed. No typed." ]
# The next start would offer to restore it; this run is about a failed save.
rm -f "$recovery"

# Yes, but the save fails: the box, and the window stays with its text.
chmod a-w "$folder/Vorlix.bin"
open_and_type " Failed typed." "failed save"
close_asks ctrl+F4 "failed save"
xdotool key y
wine_expect "failed save: the box says the vault was not saved" \
    wine_next "^message Error Saving file: Vorlix.bin$" 30
# The box's second line (the log's next) says why the system refused.
reason=$(sed -n "$((WINE_LOG_LINE + 1))p" "$VORLIX_TEST_LOG")
wine_expect "failed save: under it, why (\"$reason\")" eval '[[ "$reason" == *Vorlix.bin* ]]'
wine_expect "failed save: the box takes keys" wine_ready box 30
box=$(prompt_window) && wine_uncover "$box" "$main"
editor_screenshot error-saving
wine_keys_to "$main"
xdotool key Return
wine_expect "failed save: Enter closes the box, the keyboard back in the document" \
    wine_ready editor 30
wine_expect "failed save: the program runs on" eval '! editor_ended'
wine_expect "failed save: the text is still marked unsaved" caption_is "*$EDITOR_TITLE"
wine_expect "failed save: the vault is byte for byte as it was" [ "$(vault_sum)" = "$saved" ]
chmod u+w "$folder/Vorlix.bin"
xdotool key --clearmodifiers ctrl+s
wine_expect "failed save: once the vault can be written, Save takes the mark away" \
    wine_eventually 30 caption_is "$EDITOR_TITLE"
opened=$(linux_open "$passphrase" 2>&1)
wine_expect "failed save: the Linux tool opens the vault to the text kept (got \"$opened\")" \
    [ "$opened" = "$document Yes typed. Failed typed." ]
xdotool key --clearmodifiers ctrl+F4
wine_expect "failed save: Ctrl+F4 after the save ends the program" wine_eventually 30 editor_ended
wine_expect "three questions and the error were the only boxes" \
    [ "$(grep -cE '^(message|error|confirm) ' "$VORLIX_TEST_LOG")" -eq 4 ]
editor_session_end
