#!/bin/bash
# The Windows editor's first run under Wine, driven with xdotool: started with no argument in an
# empty folder, vorlix.exe asks for a new passphrase twice and writes the vault; text typed into
# the editor marks the caption with an asterisk, Save takes it away again, and the Linux
# vorlix-vault opens the vault written to exactly the typed text; File > Lock hides it behind the
# passphrase prompt until the passphrase brings it back, and a save after it holds the text from
# before the lock and what was typed since. Screenshots of the passphrase prompt and the main window
# go to BUILD_DIR/screenshots/editor-save-test[-openbox]/.
#   tests/win32/editor-save-test.sh WINDOWS_BUILD_DIR LINUX_VORLIX_VAULT [openbox]
# With openbox, a window manager runs on the X server. Exit status 0 when every check held, 1
# when one failed, 77 (skipped) without the Windows editor, Wine, Xvfb or xdotool. The program
# runs in a Wine prefix of its own inside the build folder, so that ending its server leaves the
# other Windows tests alone.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
. "$here/editor-session.sh"
editor_session_begin "$@"

passphrase="wine pass 42"
typed="Typed under Wine, saved on Windows."

editor_start
wine_expect "no vault: the new passphrase is asked" \
    wine_next "^prompt Enter NEW passphrase to encrypt your data$" 30
wine_expect "the prompt takes keys" wine_ready prompt 30
wine_uncover "$(prompt_window)" "$main"
editor_screenshot prompt-new
wine_keys_to "$main"
wine_type "$passphrase"
xdotool key Return
wine_expect "then asked again" wine_next "^prompt Repeat the NEW passphrase$" 30
answer_prompt "$passphrase" || wine_expect "the repeated prompt takes keys" false
wine_expect "both entries agree: the vault is written" wine_eventually 30 test -s "$folder/Vorlix.bin"
first_vault=$(md5sum <"$folder/Vorlix.bin")

wine_expect "the caption is the title" wine_eventually 15 caption_is "$EDITOR_TITLE"
wine_expect "the editor takes keys" wine_ready editor 30
wine_type "$typed"
wine_expect "typing marks the caption" wine_eventually 15 caption_is "*$EDITOR_TITLE"
editor_screenshot main-typed "$main"
xdotool key --clearmodifiers ctrl+s
wine_expect "Save takes the mark away" wine_eventually 30 caption_is "$EDITOR_TITLE"
vault_changed() { [ "$(md5sum <"$folder/Vorlix.bin")" != "$first_vault" ]; }
wine_expect "and rewrites the vault" wine_eventually 15 vault_changed

opened=$(linux_open "$passphrase" 2>&1)
status=$?
wine_expect "the Linux tool opens the vault (status $status)" [ "$status" -eq 0 ]
wine_expect "to the typed text (got \"$opened\")" [ "$opened" = "$typed" ]

# File > Lock (Ctrl+Shift+L): the document goes behind the passphrase prompt, and the passphrase
# brings the text back, unchanged and saved as before; what is typed then is saved with it.
xdotool key --clearmodifiers ctrl+shift+l
wine_expect "Lock asks for the passphrase" \
    wine_next "^prompt Enter passphrase to decrypt your data$" 30
answer_prompt "$passphrase" || wine_expect "the lock's prompt takes keys" false
wine_expect "the unlocked editor takes keys" wine_ready editor 30
editor_screenshot unlocked "$main"
more=" More after the lock."
wine_type "$more"
wine_expect "the unlocked editor takes typing again" wine_eventually 15 caption_is "*$EDITOR_TITLE"
saved_vault=$(md5sum <"$folder/Vorlix.bin")
xdotool key --clearmodifiers ctrl+s
wine_expect "Save after the lock takes the mark away" wine_eventually 30 caption_is "$EDITOR_TITLE"
vault_saved_again() { [ "$(md5sum <"$folder/Vorlix.bin")" != "$saved_vault" ]; }
wine_expect "and rewrites the vault" wine_eventually 15 vault_saved_again
opened=$(linux_open "$passphrase" 2>&1)
status=$?
wine_expect "the Linux tool opens the vault saved after the lock (status $status)" [ "$status" -eq 0 ]
wine_expect "to the text from before the lock and the text typed after it (got \"$opened\")" \
    [ "$opened" = "$typed$more" ]

xdotool key --clearmodifiers ctrl+F4
wine_expect "Ctrl+F4 with nothing unsaved ends the program" wine_eventually 30 editor_ended
wine_expect "no box was shown" bash -c "! grep -Eq '^(message|error|confirm) ' '$VORLIX_TEST_LOG'"
editor_session_end
