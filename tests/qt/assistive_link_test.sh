#!/usr/bin/env bash
# The About dialog's link as a screen reader meets it: the editor on a private X server (Xvfb)
# with its accessibility bridge on a private accessibility bus, and an AT-SPI client
# (assistive_link_client.py) that opens the vault, runs About, and checks the link's role, name,
# states and actions, then presses it. A stand-in browser (xdg-open first on PATH) records what it
# is asked to open. Skips (77) only when the X server cannot start.
# Usage: assistive_link_test.sh EDITOR VAULT_TOOL
set -euo pipefail

editor=$(realpath "${1:?usage: assistive_link_test.sh EDITOR VAULT_TOOL}")
vault_tool=$(realpath "${2:?usage: assistive_link_test.sh EDITOR VAULT_TOOL}")
here=$(cd "$(dirname "$0")" && pwd)

# The whole run on a session bus of its own, ended with it.
if [ -z "${VORLIX_ASSISTIVE_SESSION:-}" ]; then
    exec env VORLIX_ASSISTIVE_SESSION=1 dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    # The editor first, the X server last.
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        timeout 10 tail --pid="$pid" -f /dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

printf 'link test\n' >"$work/passphrase"
printf 'a line\r\n' | "$vault_tool" seal --passphrase-file "$work/passphrase" "$work/Vorlix.bin"
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/opened.txt"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

# Xvfb picks a free display and writes its number once it takes connections.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
display=
read -r -t 20 -u "$display_fd" display || true
if [ -z "$display" ]; then
    echo "assistive_link_test: the X server did not start; skipped" >&2
    cat "$work/xvfb.log" >&2
    exit 77
fi
export DISPLAY=:$display

/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
(cd "$work" && PATH="$work/bin:$PATH" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    exec "$editor") &
pids+=($!)

# Debian's python3, which has the AT-SPI bindings, whatever python3 comes first on PATH.
timeout 90 /usr/bin/python3 "$here/assistive_link_client.py" "link test" "$work/opened.txt"
