#!/bin/bash
# The Windows editor over a damaged vault, under Wine: a vault sealed by the Linux vorlix-vault and
# then cut short in the middle, or with its second half zero-filled, gets the right passphrase and
# the error box "Invalid file format."; the window then stays locked, its empty editor showing the
# hint that says how to get out, and neither typing nor Save (Ctrl+S) nor closing writes anything
# over the damaged vault, which is byte for byte as it was when the program has ended. Once a good
# copy is put in its place, Load (Ctrl+L) opens it with the passphrase typed last, the hint goes,
# and the document can be edited and saved. Screenshots of the error box and the locked window go
# to BUILD_DIR/screenshots/editor-damage-test[-openbox]/.
#   tests/win32/editor-damage-test.sh WINDOWS_BUILD_DIR LINUX_VORLIX_VAULT [openbox]
# Exit status 0 when every check held, 1 when one failed, 77 (skipped) without the Windows
# editor, the Linux tool, Wine, Xvfb or xdotool.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
. "$here/editor-session.sh"
editor_session_begin "$@"

passphrase="damage pass"
document=""
for line in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    document+="Line $line of a document long enough to be cut in the middle."$'\r\n'
done
good="$folder/good.vault"
printf '%s' "$document" | linux_seal "$passphrase" "$good" ||
    { echo "FAIL the Linux tool could not seal the vault"; exit 1; }
size=$(stat -c %s "$good")

# The text as a pattern of grep -E that matches only itself.
literally() { printf '%s' "$1" | sed 's/[][\.*^$(){}?+|/]/\\&/g'; }
hint="Vorlix.bin could not be opened, so the window is locked. Put a good copy of Vorlix.bin"
hint+=" in its place and choose File > Load (Ctrl+L): it opens with the passphrase typed last."
hint+=" Or close Vorlix and start it again to type the passphrase anew."

# Starts the editor on the damaged vault and answers the right passphrase: the error box, then the
# locked window with its hint.
open_damaged() {
    editor_start
    wine_expect "$1: the vault's passphrase is asked" \
        wine_next "^prompt Enter passphrase to decrypt your data$" 30
    answer_prompt "$passphrase" || wine_expect "$1: the prompt takes keys" false
    wine_expect "$1: the locked window's editor shows the hint" \
        wine_next "^hint $(literally "$hint")$" 30
    wine_expect "$1: the error box says \"Invalid file format.\"" \
        wine_next "^error Invalid file format\\.$" 30
    wine_expect "$1: the box takes keys" wine_ready box 30
}

damage() {
    case $1 in
        "cut short") head -c $((size / 2)) "$good" ;;
        "zero-filled tail")
            head -c $((size / 2)) "$good"
            head -c $((size - size / 2)) /dev/zero
            ;;
    esac
}

for how in "cut short" "zero-filled tail"; do
    damage "$how" >"$folder/Vorlix.bin"
    damaged=$(md5sum <"$folder/Vorlix.bin")
    open_damaged "$how"
    locked_at=$WINE_LOG_LINE
    if [ "$how" = "cut short" ]; then
        box=$(prompt_window) && wine_uncover "$box" "$main"
        editor_screenshot invalid-file-format
        wine_keys_to "$main"
    fi
    xdotool key Return
    wine_expect "$how: Enter closes the box, the window's own keys are back" wine_ready main 30
    [ "$how" = "cut short" ] && editor_screenshot locked-window "$main"
    wine_expect "$how: the program runs on" eval '! editor_ended'
    # The disabled editor takes no letter, and Save has nothing to write; Ctrl+F4 then ends the
    # run after both, without a question.
    wine_type "x"
    xdotool key --clearmodifiers ctrl+s
    xdotool key --clearmodifiers ctrl+F4
    wine_expect "$how: Ctrl+F4 ends the locked window's run" wine_eventually 30 editor_ended
    wine_expect "$how: the window stayed locked to the end, its hint shown, no letter taken" \
        eval '! tail -n +"$locked_at" "$VORLIX_TEST_LOG" | grep -Eq "^(hint \$|title \\*)"'
    wine_expect "$how: the damaged vault is byte for byte as it was" \
        [ "$(md5sum <"$folder/Vorlix.bin")" = "$damaged" ]
    wine_expect "$how: and nothing was written beside it" \
        [ "$(cd "$folder" && ls -A | grep -vxF -e test.log -e good.vault)" = Vorlix.bin ]
done
wine_expect "the two errors were the only boxes" \
    [ "$(grep -cE '^(message|error|confirm) ' "$VORLIX_TEST_LOG")" -eq 2 ]

# A good copy put in place of the damaged vault opens with Load, under the passphrase typed last.
damage "cut short" >"$folder/Vorlix.bin"
open_damaged "repaired"
xdotool key Return
wine_expect "repaired: Enter closes the box" wine_ready main 30
cp "$good" "$folder/Vorlix.bin"
xdotool key --clearmodifiers ctrl+l
wine_expect "repaired: Load opens the good copy, the hint gone" wine_next "^hint $" 30
wine_expect "repaired: the document takes keys" wine_ready editor 30
xdotool key --clearmodifiers ctrl+End
wine_type "!"
wine_expect "repaired: typing marks the caption" wine_eventually 15 caption_is "*$EDITOR_TITLE"
xdotool key --clearmodifiers ctrl+s
wine_expect "repaired: Save takes the mark away" wine_eventually 30 caption_is "$EDITOR_TITLE"
opened=$(linux_open "$passphrase" 2>&1)
wine_expect "repaired: the Linux tool opens the vault to the document and the letter typed" \
    [ "$opened" = "$document!" ]
xdotool key --clearmodifiers ctrl+F4
wine_expect "repaired: Ctrl+F4 after the save ends the program" wine_eventually 30 editor_ended
editor_session_end
