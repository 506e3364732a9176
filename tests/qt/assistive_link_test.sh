#!/usr/bin/env bash
# The About dialog's link as a screen reader meets it: the editor on a private X server (Xvfb)
# with its accessibility bridge on a private accessibility bus, and an AT-SPI client
# (assistive_link_client.py) that opens the vault, runs About, and checks the link's role, name,
# states and actions, then presses it. A stand-in browser (xdg-open first on PATH) records what it
# is asked to open. Skips (77) only when the X server cannot start.
#
# Nothing is left to timing or to other runs: the X server takes only this run's clients and never
# resets, and is used once a client of this run has reached it; the one accessibility bus is the
# run's own, started by the session bus on demand; every wait of the client is bounded and ends
# at once when the editor has ended.
# Usage: assistive_link_test.sh EDITOR VAULT_TOOL
set -euo pipefail

editor=$(realpath "${1:?usage: assistive_link_test.sh EDITOR VAULT_TOOL}")
vault_tool=$(realpath "${2:?usage: assistive_link_test.sh EDITOR VAULT_TOOL}")
here=$(cd "$(dirname "$0")" && pwd)

source "$here/own_session.sh" "$@"

test_name=assistive_link_test
also_removed_at_end=$XDG_RUNTIME_DIR
source "$here/private_display.sh"

printf 'link test\n' >"$work/passphrase"
printf 'a line\r\n' | "$vault_tool" seal --passphrase-file "$work/passphrase" "$work/Vorlix.bin"
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/opened.txt"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

start_private_display

# The accessibility bus: one launcher, which the session bus starts on the first request (without
# a display, so it marks no X server) and which answers once the bus is up. The editor asks the
# session bus for it as every program does; the client is given the address.
reply=$(timeout 30 dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress)
read -r bus_address <<<"$reply"
if [ -z "$bus_address" ]; then
    echo "assistive_link_test: the accessibility bus gave no address" >&2
    exit 1
fi

(cd "$work" && PATH="$work/bin:$PATH" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    exec "$editor" 2>"$work/editor.err") &
editor_pid=$!
pids+=("$editor_pid")

# Debian's python3, which has the AT-SPI bindings, whatever python3 comes first on PATH.
status=0
AT_SPI_BUS_ADDRESS=$bus_address timeout 120 /usr/bin/python3 "$here/assistive_link_client.py" \
    "link test" "$work/opened.txt" "$editor_pid" || status=$?
if [ "$status" -ne 0 ]; then
    echo "assistive_link_test: the client failed ($status); the editor's standard error:" >&2
    cat "$work/editor.err" >&2
fi
exit "$status"
