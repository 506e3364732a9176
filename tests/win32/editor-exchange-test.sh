#!/bin/bash
# One document passed between the Windows editor (vorlix.exe under Wine) and the Linux editor (the
# Qt vorlix on the same X server), in a classic and in a strong vault, comes back byte for byte:
# each editor opens the vault the other one (or the Linux vorlix-vault) wrote, saves it once as
# opened and once after an edit that is taken back (a character typed and deleted again, so the
# text goes through the editor's own control and the document text codec), and after every save the
# Linux vorlix-vault opens the vault to exactly the bytes first sealed. The documents: UTF-8 with
# accented, CJK and astral characters and a zero byte; bytes that are no UTF-8 (Windows-1252: 0x80
# to 0x9F, lone 0x93 0x94 0x80 0xE9, UTF-8's own bytes standing alone), both with CR LF line
# breaks. A strong vault stays a strong one, written with the editors' own work factor (18)
# although the one sealed had the lowest (1). A document with LF, CR and CR LF breaks mixed keeps
# them on a save as opened and has CR LF breaks only after an edit, in either editor. Screenshots
# of both editors with a document open go to BUILD_DIR/screenshots/editor-exchange-test[-openbox]/.
#   tests/win32/editor-exchange-test.sh WINDOWS_BUILD_DIR LINUX_VORLIX_VAULT [openbox]
# The Linux editor is $VORLIX_LINUX_EDITOR, else the vorlix beside the Linux vorlix-vault. Exit
# status 0 when every check held, 1 when one failed, 77 (skipped) without either editor, the Linux
# tool, Wine, Xvfb or xdotool.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine-session.sh"
. "$here/editor-session.sh"

linux_editor=${VORLIX_LINUX_EDITOR:-$(dirname "${2:-.}")/vorlix}
if [ ! -x "$linux_editor" ]; then
    echo "skipped: no Linux editor at \"$linux_editor\" (make build builds it)"
    exit $EDITOR_SKIP
fi
linux_editor=$(cd "$(dirname "$linux_editor")" && pwd)/$(basename "$linux_editor")
editor_session_begin "$@"

passphrase="exchange pass 7"
vault="$folder/Vorlix.bin"
printf '%s\n' "$passphrase" >"$folder/.passphrase"
# The Linux editor's settings: none, in a folder of the run's own.
mkdir -p "$folder/config"

# -- The documents -----------------------------------------------------------------------------------
utf8_document="$folder/utf8.txt"
# A zero byte too: the Windows editor once took the text only as far as the first one.
printf 'Grüße, 東京, 🙂\r\nzweite Zeile\tmit Tab, €, ǅ, 𝄞, a zero byte: \x00.\r\n\r\nlast line, no break' \
    >"$utf8_document"
cp1252_document="$folder/cp1252.txt"
{
    printf '\x93quoted\x94 costs \x80 5, caf\xe9\r\n'
    # Every byte from 0x80 to 0x9F, the five the code page leaves unassigned among them.
    printf '\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f'
    printf '\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f\r\n'
    # UTF-8's bytes for "Grüße" among bytes that make the whole no UTF-8: they are shown as
    # Windows-1252 characters and must go back as the same bytes, not as the characters' UTF-8.
    printf 'Gr\xc3\xbc\xc3\x9fe \xa0\xab\xbb\xff\xe9\xe0\r\n'
} >"$cp1252_document"
mixed_document="$folder/mixed.txt"
printf 'lf\ncr\rcrlf\r\nlf cr\n\rend' >"$mixed_document"
mixed_after_edit="$folder/mixed-crlf.txt"
printf 'lf\r\ncr\r\ncrlf\r\nlf cr\r\n\r\nend' >"$mixed_after_edit"

quietly() { "$@" >/dev/null; }

# -- Checks on the vault -----------------------------------------------------------------------------
vault_sum=
remember_vault() { vault_sum=$(md5sum <"$vault"); }
vault_rewritten() { [ "$(md5sum <"$vault")" != "$vault_sum" ]; }

# The Linux tool opens the vault to exactly the bytes of FILE.
opens_to() {
    linux_open "$passphrase" >"$folder/opened.bin" 2>"$folder/opened.err" &&
        cmp -s "$folder/opened.bin" "$1"
}
opened_differences() {
    if ! cmp "$folder/opened.bin" "$1" 2>&1; then
        echo "    opened:   $(od -An -tx1 "$folder/opened.bin" | tr -s ' \n' ' ' | cut -c1-200)"
        echo "    expected: $(od -An -tx1 "$1" | tr -s ' \n' ' ' | cut -c1-200)"
        cat "$folder/opened.err"
    fi
}

# The vault is of FORMAT (classic or strong, strong with work factor FACTOR), by the tool's check
# and by its first line.
vault_is() {
    local report
    report=$("$linux_tool" check "$vault" 2>&1) || return 1
    case "$1" in
        classic)
            [[ "$report" == *"well-formed vault"* ]] && [[ "$report" != *strong* ]] &&
                [ "$(head -c 10 "$vault")" != "-----BEGIN" ]
            ;;
        strong)
            [[ "$report" == *"strong vault (age format"*"scrypt work factor $2:"* ]] &&
                [ "$(head -n 1 "$vault")" = "-----BEGIN AGE ENCRYPTED FILE-----" ]
            ;;
    esac
}

# After a save by WHO: the vault was rewritten, opens to FILE and is still of FORMAT [FACTOR].
saved_as() {
    local who=$1 file=$2 format=$3 factor=${4:-}
    wine_expect "$who: the vault is rewritten" wine_eventually 60 vault_rewritten
    # The new file is complete once it has its name: the editors write it aside and rename it.
    if opens_to "$file"; then
        echo "ok   $who: the Linux tool opens it to the original bytes"
    else
        wine_expect "$who: the Linux tool opens it to the original bytes" false
        opened_differences "$file"
    fi
    wine_expect "$who: it is still a $format vault${factor:+ (work factor $factor)}" \
        vault_is "$format" "$factor"
    remember_vault
}

# -- The Windows editor ------------------------------------------------------------------------------
# Opens the vault, saves it as opened, then after an edit taken back; ends with Ctrl+F4. The vault
# must open to FILE after each save, of FORMAT [FACTOR]; the text after the edit is EDITED (FILE
# unless given).
windows_round() {
    local file=$1 format=$2 factor=${3:-} edited=${4:-$1} shot=${5:-} round_started=$SECONDS
    remember_vault
    editor_start
    wine_expect "Windows: the passphrase is asked" quietly \
        wine_next "^prompt Enter passphrase to decrypt your data$" 30
    answer_prompt "$passphrase" || wine_expect "Windows: the prompt takes keys" false
    wine_expect "Windows: the editor takes keys" wine_ready editor 60
    [ -n "$shot" ] && editor_screenshot "$shot" "$main"
    xdotool key --clearmodifiers ctrl+s
    saved_as "Windows, saved as opened" "$file" "$format" "$factor"
    wine_type x
    wine_expect "Windows: typing marks the caption" wine_eventually 15 caption_is "*$EDITOR_TITLE"
    xdotool key --clearmodifiers BackSpace ctrl+s
    wine_expect "Windows: Save takes the mark away" wine_eventually 60 caption_is "$EDITOR_TITLE"
    saved_as "Windows, saved after an edit taken back" "$edited" "$format" "$factor"
    xdotool key --clearmodifiers ctrl+F4
    wine_expect "Windows: Ctrl+F4 ends the editor" wine_eventually 30 editor_ended
    echo "     (the Windows editor's round took $((SECONDS - round_started)) s)"
}

# -- The Linux editor --------------------------------------------------------------------------------
qt_window_of_height() {  # test HEIGHT: the first visible window of the title whose height passes
    local id HEIGHT WIDTH X Y SCREEN WINDOW
    for id in $(xdotool search --onlyvisible --name "^\\*?${EDITOR_TITLE}\$" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        if [ "$HEIGHT" "$1" "$2" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
# The main window is the tall one; the passphrase dialog is 93 pixels high.
qt_main_window() { qt_window_of_height -gt 300; }
qt_prompt_focused() {
    local prompt
    prompt=$(qt_window_of_height -eq 93) && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$prompt" ]
}
qt_main_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$qt_main" ]; }
qt_caption_is() { xdotool getwindowname "$qt_main" 2>/dev/null | grep -qxF -- "$1"; }
qt_ended() { ! kill -0 "$qt_pid" 2>/dev/null; }

# As windows_round, in the Linux editor.
linux_round() {
    local file=$1 format=$2 factor=${3:-} edited=${4:-$1} shot=${5:-} round_started=$SECONDS
    remember_vault
    (cd "$folder" && QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$folder/config" \
        exec "$linux_editor" 2>>"$folder/linux-editor.err") &
    qt_pid=$!
    wine_expect "Linux: the main window shows" quietly wine_eventually 30 qt_main_window
    qt_main=$(qt_main_window)
    wine_expect "Linux: the passphrase is asked" wine_eventually 30 qt_prompt_focused
    wine_type "$passphrase"
    xdotool key Return
    wine_expect "Linux: the editor has the keyboard" wine_eventually 60 qt_main_focused
    [ -n "$shot" ] && editor_screenshot "$shot" "$qt_main"
    xdotool key --clearmodifiers ctrl+s
    saved_as "Linux, saved as opened" "$file" "$format" "$factor"
    wine_type x
    wine_expect "Linux: typing marks the caption" wine_eventually 15 qt_caption_is "*$EDITOR_TITLE"
    xdotool key --clearmodifiers BackSpace ctrl+s
    wine_expect "Linux: Save takes the mark away" wine_eventually 60 qt_caption_is "$EDITOR_TITLE"
    saved_as "Linux, saved after an edit taken back" "$edited" "$format" "$factor"
    xdotool key --clearmodifiers ctrl+F4
    wine_expect "Linux: Ctrl+F4 ends the editor" wine_eventually 30 qt_ended
    local status=0
    wait "$qt_pid" || status=$?
    wine_expect "Linux: the editor ended normally (status $status)" [ "$status" -eq 0 ]
    echo "     (the Linux editor's round took $((SECONDS - round_started)) s)"
}

seal() {  # FILE FORMAT
    rm -f "$vault"
    if [ "$2" = strong ]; then
        "$linux_tool" seal --passphrase-file "$folder/.passphrase" --format age --work-factor 1 \
            "$vault" <"$1"
    else
        "$linux_tool" seal --passphrase-file "$folder/.passphrase" "$vault" <"$1"
    fi
}

started=$SECONDS
for format in classic strong; do
    factor=
    [ "$format" = strong ] && factor=18
    echo "-- $format, UTF-8: Linux tool, Windows, Linux, Windows"
    wine_expect "the Linux tool seals the UTF-8 document" seal "$utf8_document" "$format"
    shot=
    [ "$format" = classic ] && shot=windows-utf8
    windows_round "$utf8_document" "$format" "$factor" "" "$shot"
    [ "$format" = classic ] && shot=linux-utf8
    linux_round "$utf8_document" "$format" "$factor" "" "$shot"
    windows_round "$utf8_document" "$format" "$factor"
    echo "-- $format, Windows-1252: Linux tool, Linux, Windows, Linux"
    wine_expect "the Linux tool seals the Windows-1252 document" seal "$cp1252_document" "$format"
    [ "$format" = classic ] && shot=linux-cp1252
    linux_round "$cp1252_document" "$format" "$factor" "" "$shot"
    [ "$format" = classic ] && shot=windows-cp1252
    windows_round "$cp1252_document" "$format" "$factor" "" "$shot"
    linux_round "$cp1252_document" "$format" "$factor"
done

echo "-- mixed line breaks: kept by a save as opened, CR LF after an edit"
wine_expect "the Linux tool seals the document of mixed line breaks" seal "$mixed_document" classic
windows_round "$mixed_document" classic "" "$mixed_after_edit"
wine_expect "the Linux tool seals the document of mixed line breaks again" \
    seal "$mixed_document" classic
linux_round "$mixed_document" classic "" "$mixed_after_edit"

echo "the exchange took $((SECONDS - started)) s"
wine_expect "no box was shown" bash -c "! grep -Eq '^(message|error|confirm) ' '$VORLIX_TEST_LOG'"
if [ "$WINE_FAILURES" -gt 0 ] && [ -s "$folder/linux-editor.err" ]; then
    echo "the Linux editor's standard error:"
    sed 's/^/    /' "$folder/linux-editor.err"
fi
editor_session_end
