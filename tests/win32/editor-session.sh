# The Windows editor's whole runs under Wine, seen from Linux: what every such test script shares.
# Sourced by a script called as
#   SCRIPT WINDOWS_BUILD_DIR LINUX_VORLIX_VAULT [openbox]
# after which:
#   editor_session_begin "$@"       # skips (exit 77) without vorlix.exe, the Linux tool, Wine,
#                                   # Xvfb or xdotool; own X server, the editors' own Wine prefix,
#                                   # an empty folder $folder, the test log $VORLIX_TEST_LOG
#   editor_start [ARGUMENTS...]     # vorlix.exe in $folder; $main is its main window
#   editor_new_vault PASSPHRASE     # answers the new vault's two prompts
#   editor_open_vault PASSPHRASE    # answers an existing vault's prompt
#   answer_prompt TEXT              # waits for the prompt to take keys, types TEXT and Enter
#   caption_is TEXT                 # the main window's caption is exactly TEXT
#   linux_open PASSPHRASE [VAULT]   # the Linux tool's open of the vault, on standard output
#   editor_ended                    # vorlix.exe has ended
#   editor_screenshot NAME [WINDOW] # $shots/NAME.png
#   editor_session_end              # prints the count of failed checks; exit status 0 or 1
# Every wait is bounded. The editors' scripts share one Wine prefix in the build folder (so they
# take turns: CTest gives them one lock) and end its server when they end, which leaves the other
# Windows tests and their prefix alone.

EDITOR_TITLE="Vorlix V0.3"
EDITOR_SKIP=77

editor_session_begin() {
    local tool
    if [ ! -x "$1/bin/vorlix.exe" ]; then
        echo "skipped: no $1/bin/vorlix.exe (make windows builds it)"
        exit $EDITOR_SKIP
    fi
    if [ ! -x "${2:-}" ]; then
        echo "skipped: no Linux vorlix-vault at \"${2:-}\" (make build builds it)"
        exit $EDITOR_SKIP
    fi
    for tool in wine wineserver Xvfb xdotool xwd convert; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "skipped: $tool is not installed"
            exit $EDITOR_SKIP
        fi
    done
    build=$(cd "$1" && pwd)
    linux_tool=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
    manager=${3:-}
    shots="$build/screenshots/$(basename "$0" .sh)${manager:+-$manager}"
    mkdir -p "$shots"
    folder=$(mktemp -d "${TMPDIR:-/tmp}/vorlix-wine-editor.XXXXXX")
    export WINE_SESSION_PREFIX="$build/wine-prefix-editor"
    export VORLIX_TEST_LOG="$folder/test.log"
    WINE_LOG_LINE=0
    # On a window manager's X server, a window manager's prefix: the two kinds of runs do not
    # share the registry's record of window places.
    [ -n "$manager" ] && WINE_SESSION_PREFIX="$WINE_SESSION_PREFIX-$manager"
    wine_session_start "$build" "$manager" || exit 1
    trap 'wine_session_stop; rm -rf "$folder"' EXIT
    cd "$folder" || exit 1
}

# The visible window titled exactly $EDITOR_TITLE other than the main window: the passphrase
# prompt (its caption is the program's title too).
prompt_window() {
    local id
    for id in $(xdotool search --onlyvisible --name "^${EDITOR_TITLE}\$" 2>/dev/null); do
        if [ "$id" != "$main" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# The largest visible window whose caption is the title, with or without the unsaved mark: the
# main window (702 x 649 at 96 dpi), which shows before its timer asks for the passphrase.
main_window() {
    local id WIDTH HEIGHT X Y SCREEN WINDOW best= area=0
    for id in $(xdotool search --onlyvisible --name "^\\*?${EDITOR_TITLE}\$" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        if [ $((WIDTH * HEIGHT)) -gt "$area" ] && [ "$WIDTH" -gt 500 ]; then
            best=$id
            area=$((WIDTH * HEIGHT))
        fi
    done
    [ -n "$best" ] && echo "$best"
}

editor_start() {
    wine_start "$build/bin/vorlix.exe" "$@"
    main=$(wine_eventually 60 main_window >/dev/null && main_window) || {
        echo "FAIL the main window did not show within 60 s"
        exit 1
    }
    wine_keys_to "$main"
}

answer_prompt() {
    wine_ready prompt 30 || return 1
    wine_type "$1"
    xdotool key Return
}

# Answers the prompt for an existing vault's passphrase with PASSPHRASE.
editor_open_vault() {
    wine_expect "the vault's passphrase is asked" \
        wine_next "^prompt Enter passphrase to decrypt your data$" 30
    answer_prompt "$1" || wine_expect "the vault's prompt takes keys" false
}

editor_new_vault() {
    wine_expect "no vault: the new passphrase is asked" \
        wine_next "^prompt Enter NEW passphrase to encrypt your data$" 30
    answer_prompt "$1" || wine_expect "the new vault's prompt takes keys" false
    wine_expect "then asked again" wine_next "^prompt Repeat the NEW passphrase$" 30
    answer_prompt "$1" || wine_expect "the repeated prompt takes keys" false
    wine_expect "both entries agree: the vault is written" \
        wine_eventually 30 test -s "$folder/Vorlix.bin"
}

caption_is() {
    xdotool getwindowname "$main" 2>/dev/null | grep -qxF -- "$1"
}

# Runs the Linux tool's COMMAND with the passphrase PASSPHRASE in a file of its own, removed
# afterwards:  with_passphrase_file PASSPHRASE COMMAND ARGUMENTS...
with_passphrase_file() {
    local passphrase=$1 command=$2 file status
    shift 2
    file=$(mktemp "$folder/.passphrase.XXXXXX")
    printf '%s\n' "$passphrase" >"$file"
    "$linux_tool" "$command" --passphrase-file "$file" "$@"
    status=$?
    rm -f "$file"
    return $status
}

linux_open() {
    with_passphrase_file "$1" open "${2:-$folder/Vorlix.bin}"
}

editor_ended() {
    ! kill -0 "$WINE_PID" 2>/dev/null
}

editor_screenshot() {
    wine_screenshot "$shots/$1.png" "${2:-root}"
}

editor_session_end() {
    echo "$WINE_FAILURES failed"
    exit $((WINE_FAILURES > 0))
}

# The Linux tool seals standard input into a vault under PASSPHRASE ($folder/Vorlix.bin unless
# VAULT is given): a vault made elsewhere, for the editor to open.
#   linux_seal PASSPHRASE [VAULT] <DOCUMENT
linux_seal() {
    with_passphrase_file "$1" seal "${2:-$folder/Vorlix.bin}"
}

