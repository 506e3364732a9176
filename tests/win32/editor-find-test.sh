#!/bin/bash
# The Windows editor's Find under Wine, over a vault sealed by the Linux vorlix-vault: Ctrl+F opens
# the system's find dialog; Enter in it selects the first match from the top and then the next one,
# letter case ignored, while the keyboard stays in the dialog and nothing is replaced; Escape hands
# the keyboard back to the document, where a typed letter replaces exactly the match selected (past
# a line break, which counts two). F3 repeats the search, from the top after an edit and then behind
# the match. A text the document lacks gets the box "not found", which Enter closes with the
# keyboard back in the search text; F3 repeats that search with the same box, and the caret stays
# where it was. The Linux tool opens the saved vault to exactly the text these replacements make.
# Screenshots of the find dialog and the box go to
# BUILD_DIR/screenshots/editor-find-test[-openbox]/.
#   tests/win32/editor-find-test.sh WINDOWS_BUILD_DIR LINUX_VORLIX_VAULT [openbox]
# Exit status 0 when every check held, 1 when one failed, 77 (skipped) without the Windows
# editor, the Linux tool, Wine, Xvfb or xdotool.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
. "$here/editor-session.sh"
editor_session_begin "$@"

passphrase="find pass"
# The search text "alpha" at 0 ("Alpha"), 11 ("ALPHA") and, behind the line break, 24 ("alpha").
document=$'Alpha beta ALPHA\r\ngamma alpha end'
printf '%s' "$document" | linux_seal "$passphrase" ||
    { echo "FAIL the Linux tool could not seal the vault"; exit 1; }

editor_start
editor_open_vault "$passphrase"
wine_expect "the document opens into the editor" wine_ready editor 30

xdotool key --clearmodifiers ctrl+f
wine_expect "Ctrl+F puts the keyboard in the find dialog's search text" wine_ready find 30
find_dialog=$(wine_wait_window Find 15) && editor_screenshot find-dialog "$find_dialog"
wine_type "alpha"
# Enter twice: the first match from the top ("Alpha"), then the one behind it ("ALPHA").
xdotool key Return Return
xdotool key Escape
wine_expect "Escape closes the dialog and hands the keyboard to the document" wine_ready editor 30
wine_expect "Enter in the find dialog replaced nothing (the caption is unmarked)" \
    caption_is "$EDITOR_TITLE"
wine_type "X"
wine_expect "a letter typed replaces the selected match" \
    wine_eventually 15 caption_is "*$EDITOR_TITLE"
# F3: from the top after the edit ("Alpha"), then behind it, past the line break ("alpha").
xdotool key F3 F3
wine_type "Z"

xdotool key --clearmodifiers ctrl+f
wine_expect "Ctrl+F again puts the keyboard in the search text" wine_ready find 30
wine_type "omega"
xdotool key Return
wine_expect "a text the document lacks is \"not found\"" wine_next "^message not found$" 30
wine_expect "the box takes keys" wine_ready box 30
box=$(prompt_window) && wine_uncover "$box" "$main"
editor_screenshot not-found
wine_keys_to "$main"
xdotool key Return
wine_expect "Enter closes the box, the keyboard back in the search text" wine_ready find 30
xdotool key Escape
wine_expect "Escape hands the keyboard to the document" wine_ready editor 30
xdotool key F3
wine_expect "F3 repeats the search: \"not found\" again" wine_next "^message not found$" 30
wine_expect "that box takes keys" wine_ready box 30
xdotool key Return
wine_expect "Enter closes it, the keyboard back in the document" wine_ready editor 30
wine_type "!"

xdotool key --clearmodifiers ctrl+s
wine_expect "Save takes the mark away" wine_eventually 30 caption_is "$EDITOR_TITLE"
opened=$(linux_open "$passphrase" 2>&1)
status=$?
wine_expect "the Linux tool opens the saved vault (status $status)" [ "$status" -eq 0 ]
expected=$'Alpha beta X\r\ngamma Z! end'
wine_expect "to the text with exactly the selected matches replaced (got $(printf %q "$opened"))" \
    [ "$opened" = "$expected" ]
wine_expect "the two \"not found\" were the only boxes" \
    [ "$(grep -cE '^(message|error|confirm) ' "$VORLIX_TEST_LOG")" -eq 2 ]
xdotool key --clearmodifiers ctrl+F4
wine_expect "Ctrl+F4 after the save ends the program" wine_eventually 30 editor_ended
editor_session_end
