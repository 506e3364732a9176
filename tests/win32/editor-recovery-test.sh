#!/bin/bash
# The Windows editor's recovery copy under Wine, across a hard kill: text typed after a save is
# kept, once the typing pauses, in .Vorlix.bin.recovery beside the vault (a vault file the Linux
# vorlix-vault opens with the same passphrase) while the vault keeps the saved text. vorlix.exe is
# then killed (SIGKILL: no close, no question, no last write). Started again, after the passphrase
# it asks whether to restore what was typed, naming the time the copy was made (the caption behind
# the question does not mark the document just opened as unsaved); Yes puts the text back as
# unsaved, and Save writes it to the vault and drops the copy. Killed once more with new
# unsaved text, the next start's No gives that text up: the copy is deleted, the document is the
# vault's, unmodified, and it closes without a question. A screenshot of the question goes to
# BUILD_DIR/screenshots/editor-recovery-test[-openbox]/.
#   tests/win32/editor-recovery-test.sh WINDOWS_BUILD_DIR LINUX_VORLIX_VAULT [openbox]
# Exit status 0 when every check held, 1 when one failed, 77 (skipped) without the Windows editor,
# Wine, Xvfb or xdotool.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
. "$here/editor-session.sh"
editor_session_begin "$@"

passphrase="recover me 7"
saved="Saved before the crash."
unsaved=" Typed after the save, never saved."
given_up=" Typed again and given up."
copy="$folder/.Vorlix.bin.recovery"
question_before="confirm Vorlix ended without saving changes made up to "
question_after=". They were kept in .Vorlix.bin.recovery. Restore them?"

vault_text() { linux_open "$passphrase" 2>&1; }
vault_holds() { [ "$(vault_text)" = "$1" ]; }
# The copy is there and the Linux tool opens it to exactly TEXT.
copy_holds() {
    [ -s "$copy" ] && [ "$(linux_open "$passphrase" "$copy" 2>/dev/null)" = "$1" ]
}
no_editor_window() { ! xdotool search --onlyvisible --name "^\\*?${EDITOR_TITLE}\$" >/dev/null 2>&1; }

# Kills vorlix.exe hard: Wine's loader execs into the Windows process, so the process started is
# the program itself.
kill_editor() {
    wine_expect "the process to kill is vorlix.exe itself" \
        grep -q 'vorlix\.exe' "/proc/$WINE_PID/cmdline"
    kill -KILL "$WINE_PID"
    wait "$WINE_PID" 2>/dev/null
    wine_expect "killed, the program has ended" editor_ended
    wine_expect "and its windows are gone" wine_eventually 15 no_editor_window
}

# Starts vorlix.exe on the vault, types the passphrase and waits for the restore question;
# checks it names the time the copy was written. The question's box then takes keys.
start_to_question() {
    editor_start
    wine_expect "$1: the vault's passphrase is asked" \
        wine_next "^prompt Enter passphrase to decrypt your data$" 30
    answer_prompt "$passphrase" || wine_expect "$1: the prompt takes keys" false
    local question written
    question=$(wine_next "^confirm " 30)
    written=$(date -r "$copy" '+%Y-%m-%d %H:%M')
    wine_expect "$1: the restore question, with the copy's time (got \"$question\")" \
        [ "$question" = "$question_before$written$question_after" ]
    wine_expect "$1: the question takes keys" wine_ready box 30
    wine_expect "$1: behind it, the document just opened is not marked unsaved" \
        wine_eventually 10 caption_is "$EDITOR_TITLE"
}

editor_start
editor_new_vault "$passphrase"
wine_expect "the editor takes keys" wine_ready editor 30
wine_type "$saved"
xdotool key --clearmodifiers ctrl+s
wine_expect "Save takes the mark away" wine_eventually 30 caption_is "$EDITOR_TITLE"
wine_expect "the vault holds the saved text" wine_eventually 15 vault_holds "$saved"
wine_expect "nothing unsaved: no recovery copy" [ ! -e "$copy" ]

wine_type "$unsaved"
wine_expect "typing marks the caption" wine_eventually 15 caption_is "*$EDITOR_TITLE"
# The copy is written once the typing has paused (two seconds, longer when writing it is slow).
wine_expect "a pause in the typing: the copy holds the whole text" \
    wine_eventually 40 copy_holds "$saved$unsaved"
opened=$(vault_text)
wine_expect "the vault still holds the saved text only (got \"$opened\")" [ "$opened" = "$saved" ]
kill_editor
wine_expect "the kill left the copy as it was" copy_holds "$saved$unsaved"

# Yes: the text comes back unsaved; the copy stays until Save writes the text to the vault.
start_to_question "after the kill"
box=$(wine_wait_window "Confirm" 15) && {
    wine_uncover "$box" "$main"
    editor_screenshot restore-question
    wine_keys_to "$main"
}
xdotool key y
wine_expect "Yes: the editor takes keys" wine_ready editor 30
wine_expect "the restored text is marked unsaved" wine_eventually 15 caption_is "*$EDITOR_TITLE"
wine_expect "the copy stays while the text is unsaved" [ -s "$copy" ]
editor_screenshot restored "$main"
xdotool key --clearmodifiers ctrl+s
wine_expect "Save takes the mark away" wine_eventually 30 caption_is "$EDITOR_TITLE"
wine_expect "and drops the copy" wine_eventually 15 test ! -e "$copy"
opened=$(vault_text)
wine_expect "the vault holds the restored text (got \"$opened\")" [ "$opened" = "$saved$unsaved" ]

# No: the text typed before the next kill is given up, and its copy with it.
xdotool key --clearmodifiers ctrl+End
wine_type "$given_up"
wine_expect "typing again marks the caption" wine_eventually 15 caption_is "*$EDITOR_TITLE"
wine_expect "a pause: the copy holds the new text" \
    wine_eventually 40 copy_holds "$saved$unsaved$given_up"
vault_before=$(md5sum <"$folder/Vorlix.bin")
kill_editor
start_to_question "after the second kill"
xdotool key n
wine_expect "No: the editor takes keys" wine_ready editor 30
wine_expect "No deletes the copy" wine_eventually 15 test ! -e "$copy"
wine_expect "the document is the vault's, unmodified" wine_eventually 15 caption_is "$EDITOR_TITLE"
wine_expect "the vault was not written" [ "$(md5sum <"$folder/Vorlix.bin")" = "$vault_before" ]
opened=$(vault_text)
wine_expect "the vault holds the text saved before (got \"$opened\")" [ "$opened" = "$saved$unsaved" ]
xdotool key --clearmodifiers ctrl+F4
wine_expect "Ctrl+F4 with nothing unsaved ends the program" wine_eventually 30 editor_ended
wine_expect "without a question" bash -c "! grep -q '^confirm Save Changes' '$VORLIX_TEST_LOG'"
wine_expect "and leaves no copy" [ ! -e "$copy" ]
wine_expect "no other box was shown" \
    bash -c "[ \"\$(grep -Ec '^(message|error|confirm) ' '$VORLIX_TEST_LOG')\" -eq 2 ]"
editor_session_end
