#!/bin/bash
# The Windows editor's passphrase prompt over a vault made by the Linux vorlix-vault, under Wine:
# a wrong passphrase gets the box "Error: wrong passphrase" and the prompt again; the right one
# opens the document, and a character typed at its end is saved behind the original text, line
# break and accented letter unchanged, as the Linux tool opens it. In a later start, Escape at the
# first prompt ends the program and leaves the vault byte for byte as it was, with nothing else
# written beside it; without a vault, closing the new vault's prompt (Alt+F4) writes none.
# Screenshots of the wrong passphrase's box go to
# BUILD_DIR/screenshots/editor-prompt-test[-openbox]/.
#   tests/win32/editor-prompt-test.sh WINDOWS_BUILD_DIR LINUX_VORLIX_VAULT [openbox]
# Exit status 0 when every check held, 1 when one failed, 77 (skipped) without the Windows
# editor, the Linux tool, Wine, Xvfb or xdotool.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
. "$here/editor-session.sh"
editor_session_begin "$@"

passphrase="right pass 7"
document=$'First line of the vault\r\nSecond line: caf\xC3\xA9 au lait'
printf '%s' "$document" | linux_seal "$passphrase" ||
    { echo "FAIL the Linux tool could not seal the vault"; exit 1; }

editor_start
wine_expect "a vault: its passphrase is asked" \
    wine_next "^prompt Enter passphrase to decrypt your data$" 30
answer_prompt "not the passphrase" || wine_expect "the prompt takes keys" false
wine_expect "a wrong passphrase is told in a box" wine_next "^message Error: wrong passphrase$" 30
wine_expect "the box takes keys" wine_ready box 30
# The box is titled with the program's title, as the hidden prompt is.
box=$(prompt_window) && wine_uncover "$box" "$main"
editor_screenshot wrong-passphrase
wine_keys_to "$main"
xdotool key Return
wine_expect "Enter closes the box and the prompt comes back" \
    wine_next "^prompt Enter passphrase to decrypt your data$" 30
# The field still holds the wrong entry, selected: typing replaces it.
answer_prompt "$passphrase" || wine_expect "the prompt shown again takes keys" false
wine_expect "the right passphrase opens the document into the editor" wine_ready editor 30
wine_expect "opening leaves the caption unmarked" caption_is "$EDITOR_TITLE"
xdotool key --clearmodifiers ctrl+End
wine_type "!"
wine_expect "a character typed marks the caption" wine_eventually 15 caption_is "*$EDITOR_TITLE"
xdotool key --clearmodifiers ctrl+s
wine_expect "Save takes the mark away" wine_eventually 30 caption_is "$EDITOR_TITLE"
opened=$(linux_open "$passphrase" 2>&1)
status=$?
wine_expect "the Linux tool opens the saved vault (status $status)" [ "$status" -eq 0 ]
wine_expect "to the original text and the character typed (got $(printf %q "$opened"))" \
    [ "$opened" = "$document!" ]
wine_expect "the wrong passphrase showed the only box" \
    [ "$(grep -cE '^(message|error|confirm) ' "$VORLIX_TEST_LOG")" -eq 1 ]
xdotool key --clearmodifiers ctrl+F4
wine_expect "Ctrl+F4 after the save ends the program" wine_eventually 30 editor_ended

# Dismissing the first prompt of a start: Escape on the vault's prompt, the close (Alt+F4) on the
# new vault's.
saved=$(md5sum <"$folder/Vorlix.bin")
beside_the_log() { (cd "$folder" && ls -A | grep -vxF test.log); }
editor_start
wine_expect "the next start asks for the passphrase" \
    wine_next "^prompt Enter passphrase to decrypt your data$" 30
wine_expect "the prompt takes keys" wine_ready prompt 30
xdotool key Escape
wine_expect "Escape at the prompt ends the program" wine_eventually 30 editor_ended
wine_expect "the vault is byte for byte as it was" [ "$(md5sum <"$folder/Vorlix.bin")" = "$saved" ]
wine_expect "and nothing else was written beside it" [ "$(beside_the_log)" = Vorlix.bin ]

rm -f "$folder/Vorlix.bin"
editor_start
wine_expect "no vault: the new passphrase is asked" \
    wine_next "^prompt Enter NEW passphrase to encrypt your data$" 30
wine_expect "the new vault's prompt takes keys" wine_ready prompt 30
xdotool key --clearmodifiers alt+F4
wine_expect "closing the new vault's prompt ends the program" wine_eventually 30 editor_ended
wine_expect "and no vault was written" [ -z "$(beside_the_log)" ]
wine_expect "no box was shown after the wrong passphrase's" \
    [ "$(grep -cE '^(message|error|confirm) ' "$VORLIX_TEST_LOG")" -eq 1 ]
editor_session_end
