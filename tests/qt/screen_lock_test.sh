#!/usr/bin/env bash
# The screen's lock as a desktop gives it: the editor on a private X server (Xvfb) and a private
# session bus, on which the test emits the screen saver's ActiveChanged(true); afterwards nothing
# of the program that AT-SPI shows, and neither the clipboard nor the primary selection, holds the
# document's text (screen_lock_client.py), and the passphrase brings it back; with no window
# manager or under openbox. Skips (77) only when the X server cannot start.
# Usage: screen_lock_test.sh EDITOR VAULT_TOOL none|openbox
set -euo pipefail

usage="usage: screen_lock_test.sh EDITOR VAULT_TOOL none|openbox"
editor=$(realpath "${1:?$usage}")
vault_tool=$(realpath "${2:?$usage}")
manager=${3:?$usage}
here=$(cd "$(dirname "$0")" && pwd)

source "$here/own_session.sh" "$@"

test_name=screen_lock_test
also_removed_at_end=$XDG_RUNTIME_DIR
source "$here/private_display.sh"

marker=unguessable-marker-q7Zt
printf 'screen lock phrase\n' >"$work/passphrase"
printf 'first line\r\nthe %s line\r\n' "$marker" |
    "$vault_tool" seal --passphrase-file "$work/passphrase" "$work/Vorlix.bin"
mkdir "$work/settings"

start_private_display
case "$manager" in
    none) ;;
    openbox) start_window_manager ;;
    *) echo "$usage" >&2; exit 2 ;;
esac

reply=$(timeout 30 dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress)
read -r bus_address <<<"$reply"
if [ -z "$bus_address" ]; then
    echo "screen_lock_test: the accessibility bus gave no address" >&2
    exit 1
fi

(cd "$work" && XDG_CONFIG_HOME="$work/settings" QT_QPA_PLATFORM=xcb \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$editor" 2>"$work/editor.err") &
editor_pid=$!
pids+=("$editor_pid")

status=0
AT_SPI_BUS_ADDRESS=$bus_address timeout 150 /usr/bin/python3 "$here/screen_lock_client.py" \
    "screen lock phrase" "$marker" "$editor_pid" || status=$?
if [ "$status" -ne 0 ]; then
    echo "screen_lock_test: the client failed ($status); the editor's standard error:" >&2
    cat "$work/editor.err" >&2
fi
exit "$status"
