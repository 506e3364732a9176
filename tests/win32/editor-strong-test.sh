#!/bin/bash
# The Windows editor's File > Change Passphrase under Wine, worked by the keyboard alone: the
# dialog's two entries and its strong-protection check box, Tab between them and Space for the
# box. Two entries that differ change nothing and say so, and the dialog comes back with the box
# still ticked; two that agree save the unsaved text under the new passphrase as an age file, which
# Debian's age opens with that passphrase to exactly the document, as the Linux vorlix-vault does
# (and the old passphrase no longer does). A save after it writes the vault in the strong format
# again. Screenshots of the dialog go to BUILD_DIR/screenshots/editor-strong-test[-openbox]/.
#   tests/win32/editor-strong-test.sh WINDOWS_BUILD_DIR LINUX_VORLIX_VAULT [openbox]
# Exit status 0 when every check held, 1 when one failed, 77 (skipped) without the Windows editor,
# Wine, Xvfb, xdotool, age or Python.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
. "$here/editor-session.sh"
for tool in age python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
editor_session_begin "$@"

old_passphrase="classic pass 1"
new_passphrase="strong pass 2"
typed="Written classic, then made strong."
more=" Saved strong once more."
vault="$folder/Vorlix.bin"

is_age_file() { head -n 1 "$vault" | grep -qx -- '-----BEGIN AGE ENCRYPTED FILE-----'; }
vault_changed_from() { [ "$(md5sum <"$vault")" != "$1" ]; }

# age -d of VAULT with PASSPHRASE, the document on standard output. age reads the passphrase
# from its terminal only: it runs on a pseudo-terminal, which gets the passphrase once age has
# asked for it and turned the echo off.
age_open() {
    local opened="$folder/.age-opened"
    python3 "$here/../support/terminal_answer.py" --prompt passphrase "$1" \
        age -d -o "$opened" "$2" || return 1
    cat "$opened"
    rm -f "$opened"
}

# File > Change Passphrase... by the keyboard: Alt+F opens the menu on its first item, Load.
change_passphrase() {
    xdotool key --clearmodifiers alt+f
    xdotool key Down Down Return
    wine_ready "change passphrase" 30
}
# Types TEXT into the focused entry and Tab to the next control.
enter_and_tab() {
    wine_type "$1"
    xdotool key Tab
    wine_ready "change passphrase" 30
}

editor_start
editor_new_vault "$old_passphrase"
wine_expect "the new vault is in the classic format" bash -c "! head -n 1 '$vault' | grep -q AGE"
wine_expect "the editor takes keys" wine_ready editor 30
wine_type "$typed"
wine_expect "typing marks the caption" wine_eventually 15 caption_is "*$EDITOR_TITLE"
vault_before=$(md5sum <"$vault")

wine_expect "File > Change Passphrase... opens its dialog on the new passphrase" change_passphrase
dialog=$(wine_wait_window "Change Passphrase" 15) && {
    wine_uncover "$dialog" "$main"
    editor_screenshot change-passphrase "$dialog"
    wine_keys_to "$main"
}
wine_expect "Tab: the repeated entry" enter_and_tab "$new_passphrase"
wine_expect "Tab: the check box" enter_and_tab "$new_passphrase typo"
xdotool key space
xdotool key Return
wine_expect "entries that differ: the box says so" wine_next \
    "^message The two new passphrases differ, so nothing was changed\. Type the new passphrase twice, the same both times\.$" 30
wine_expect "the box takes keys" wine_ready box 30
xdotool key Return
wine_expect "then the dialog comes back" wine_ready "change passphrase" 30
wine_expect "nothing was written" [ "$(md5sum <"$vault")" = "$vault_before" ]
dialog=$(wine_wait_window "Change Passphrase" 15) && {
    wine_uncover "$dialog" "$main"
    editor_screenshot change-passphrase-again "$dialog"
    wine_keys_to "$main"
}
# The box is still ticked: it is left as it is.
wine_expect "Tab: the repeated entry again" enter_and_tab "$new_passphrase"
wine_type "$new_passphrase"
xdotool key Return
# The strong format's key derivation is slow by design: the vault is rewritten when it is done.
wine_expect "entries that agree: the vault is rewritten" \
    wine_eventually 60 vault_changed_from "$vault_before"
wine_expect "as an age file" is_age_file
wine_expect "the text is saved: the mark goes" wine_eventually 30 caption_is "$EDITOR_TITLE"
wine_expect "the editor takes keys again" wine_ready editor 30

opened=$(age_open "$new_passphrase" "$vault")
wine_expect "age -d with the new passphrase opens it to the document (got \"$opened\")" \
    [ "$opened" = "$typed" ]
opened=$(linux_open "$new_passphrase" 2>&1)
wine_expect "so does the Linux tool (got \"$opened\")" [ "$opened" = "$typed" ]
linux_open "$old_passphrase" >/dev/null 2>&1
status=$?
wine_expect "the Linux tool refuses the old passphrase (status $status)" [ "$status" -ne 0 ]

strong_vault=$(md5sum <"$vault")
xdotool key --clearmodifiers ctrl+End
wine_type "$more"
wine_expect "typing marks the caption again" wine_eventually 15 caption_is "*$EDITOR_TITLE"
xdotool key --clearmodifiers ctrl+s
wine_expect "Save takes the mark away" wine_eventually 60 caption_is "$EDITOR_TITLE"
wine_expect "and rewrites the vault" wine_eventually 15 vault_changed_from "$strong_vault"
wine_expect "still as an age file" is_age_file
opened=$(age_open "$new_passphrase" "$vault")
wine_expect "which age -d opens to the text saved (got \"$opened\")" [ "$opened" = "$typed$more" ]
opened=$(linux_open "$new_passphrase" 2>&1)
wine_expect "as the Linux tool does (got \"$opened\")" [ "$opened" = "$typed$more" ]

xdotool key --clearmodifiers ctrl+F4
wine_expect "Ctrl+F4 with nothing unsaved ends the program" wine_eventually 30 editor_ended
wine_expect "no other box was shown" \
    bash -c "[ \"\$(grep -Ec '^(message|error|confirm) ' '$VORLIX_TEST_LOG')\" -eq 1 ]"
editor_session_end
