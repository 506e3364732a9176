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

# The whole run on a session bus of its own, ended with it, and nothing of the caller's desktop.
# The runtime folder is the run's own too: the accessibility bus's socket is made there, at a name
# that is otherwise the same for every run of the user (~/.cache/at-spi/bus without one), so
# that runs at the same time would take over each other's bus.
if [ -z "${VORLIX_ASSISTIVE_SESSION:-}" ]; then
    runtime=$(mktemp -d)
    exec env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u AT_SPI_BUS_ADDRESS \
        XDG_RUNTIME_DIR="$runtime" VORLIX_ASSISTIVE_SESSION=1 dbus-run-session -- "$0" "$@"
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
    rm -rf "$work" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

printf 'link test\n' >"$work/passphrase"
printf 'a line\r\n' | "$vault_tool" seal --passphrase-file "$work/passphrase" "$work/Vorlix.bin"
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/opened.txt"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

# The X server admits only clients with this run's cookie (the display number of its entry does not
# matter to the server), so no other program's client reaches it or makes it reset; -noreset keeps
# it as it is when a client of this run leaves.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
: >"$work/server.auth"
: >"$work/client.auth"
xauth -q -f "$work/server.auth" add :0 . "$cookie"
export XAUTHORITY=$work/client.auth

# Xvfb picks a free display and writes its number once it takes connections. A server that lost
# its display to one started at the same moment has ended by the time a client looks: started
# again, a bounded number of times.
display=
for attempt in 1 2 3; do
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -auth "$work/server.auth" -noreset -nolisten tcp \
        -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
    server=$!
    number=
    read -r -t 20 -u "$display_fd" number || true
    exec {display_fd}<&-
    if [ -n "$number" ]; then
        xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
        if DISPLAY=:$number timeout 20 xdotool getdisplaygeometry >/dev/null 2>&1 &&
            kill -0 "$server" 2>/dev/null; then
            display=$number
            pids+=("$server")
            break
        fi
    fi
    kill "$server" 2>/dev/null || true
    timeout 10 tail --pid="$server" -f /dev/null || true
    echo "assistive_link_test: attempt $attempt: no X server of this run on display '$number'" >&2
done
if [ -z "$display" ]; then
    echo "assistive_link_test: the X server did not start; skipped" >&2
    cat "$work/xvfb.log" >&2
    exit 77
fi
export DISPLAY=:$display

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
