#!/usr/bin/env bash
# What a core of the locked editor holds: the editor on a private X server and session bus opens a
# vault, the user types an edit and copies a line, the screen saver's ActiveChanged(true) locks it;
# then root takes a core of the process (gcore, from Debian's gdb) while it is open and again while
# it is locked, and each core is searched for the passphrase, the classic key (as bytes and as hex)
# and the document's text (a loaded line and the typed edit), each as UTF-8 and as UTF-16 (Qt's
# strings). Prints how often each was found. A report, not a test: what the toolkit leaves in
# memory it has freed depends on its allocator's history, so the counts are not fixed.
# Usage: bench/locked_core.sh BUILD_DIR   (BUILD_DIR/bin holds vorlix, vorlix-vault, bench_vault_key)
set -euo pipefail

bin=$(realpath "${1:?usage: locked_core.sh BUILD_DIR}")/bin
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v gcore >/dev/null; then
    echo "locked_core: gcore is missing (Debian's gdb package); nothing measured" >&2
    exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "locked_core: a core of another process needs root; nothing measured" >&2
    exit 77
fi
if [ -z "${VORLIX_CORE_SESSION:-}" ]; then
    runtime=$(mktemp -d)
    exec env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY XDG_RUNTIME_DIR="$runtime" \
        VORLIX_CORE_SESSION=1 dbus-run-session -- "$0" "$@"
fi

test_name=locked_core
also_removed_at_end=$XDG_RUNTIME_DIR
source "$here/../tests/qt/private_display.sh"

passphrase="core probe passphrase 4711"
loaded=loaded-marker-Kx9q
typed=typed-marker-Jw2v
printf '%s\n' "$passphrase" >"$work/passphrase"
{
    printf 'the %s line\r\n' "$loaded"
    for ((i = 0; i < 2000; ++i)); do printf 'filler line %d of the notes\r\n' "$i"; done
} | "$bin/vorlix-vault" seal --passphrase-file "$work/passphrase" "$work/Vorlix.bin"
key=$("$bin/bench_vault_key" "$passphrase")

start_private_display
wait_for() {  # what, command...: up to 30 s
    local what=$1 i
    shift
    for ((i = 0; i < 300; ++i)); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    echo "locked_core: not seen: $what" >&2
    exit 1
}
windows() { xdotool search --onlyvisible --name '^\*?Vorlix V0\.3$' | wc -l; }

mkdir "$work/settings"
(cd "$work" && XDG_CONFIG_HOME="$work/settings" QT_QPA_PLATFORM=xcb exec "$bin/vorlix" \
    2>"$work/editor.err") &
editor_pid=$!
pids+=("$editor_pid")
wait_for "the prompt" bash -c '[ "$(xdotool search --onlyvisible --name "^Vorlix V0\.3$" | wc -l)" -eq 2 ]'
sleep 0.5
xdotool type --delay 20 "$passphrase"
xdotool key Return
wait_for "the document" bash -c \
    'xdotool getwindowfocus getwindowname | grep -q "^Vorlix V0\.3$" &&
     [ "$(xdotool search --onlyvisible --name "Vorlix V0\.3" | wc -l)" -eq 1 ]'
xdotool key ctrl+End
xdotool type --delay 20 " $typed"
xdotool key ctrl+Home shift+End ctrl+c
sleep 1

search() {  # core file: how often each secret is there
    python3 - "$1" "$passphrase" "$key" "$loaded" "$typed" <<'PY'
import sys
core = open(sys.argv[1], "rb").read()
passphrase, key, loaded, typed = sys.argv[2:6]
looked_for = [
    ("passphrase, UTF-8", passphrase.encode()),
    ("passphrase, UTF-16", passphrase.encode("utf-16-le")),
    ("key, bytes", bytes.fromhex(key)),
    ("key, hex", key.encode()),
    ("key, HEX", key.upper().encode()),
    ("loaded line, UTF-8", loaded.encode()),
    ("loaded line, UTF-16", loaded.encode("utf-16-le")),
    ("typed edit, UTF-8", typed.encode()),
    ("typed edit, UTF-16", typed.encode("utf-16-le")),
]
for name, needle in looked_for:
    print("  %-22s %d" % (name, core.count(needle)))
PY
}

gcore -o "$work/open" "$editor_pid" >/dev/null 2>&1
echo "== while the document is open (core of $(du -h "$work/open.$editor_pid" | cut -f1))"
search "$work/open.$editor_pid"
rm -f "$work/open.$editor_pid"

dbus-send --session --type=signal /org/freedesktop/ScreenSaver \
    org.freedesktop.ScreenSaver.ActiveChanged boolean:true
wait_for "the lock's prompt" bash -c '[ "$(xdotool search --onlyvisible --name "^\*?Vorlix V0\.3$" | wc -l)" -eq 2 ]'
sleep 1
gcore -o "$work/locked" "$editor_pid" >/dev/null 2>&1
echo "== while locked (core of $(du -h "$work/locked.$editor_pid" | cut -f1))"
search "$work/locked.$editor_pid"
