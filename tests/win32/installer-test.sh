#!/bin/bash
# The installer under Wine: a silent install puts both programs, the licence, the README, the
# Start menu shortcut (running vorlix.exe --home) and the entry among the installed programs in
# place; the silent uninstall takes all of it away again.
#   tests/win32/installer-test.sh BUILD_DIR SETUP.exe
# It runs in the Windows editors' Wine prefix (see editor-session.sh), taking its turn with them,
# and starts by taking away what an earlier run that was cut short may have left installed.
# Exit status 0 when every check held, 1 when one failed, 77 (skipped) without the setup
# program (make package-windows) or Wine.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "${2:-}" ]; then
    echo "skipped: no setup program at \"${2:-}\" (make package-windows builds it)"
    exit 77
fi
for tool in wine wineserver Xvfb strings; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
build=$(cd "$1" && pwd)
setup=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
. "$here/wine-session.sh"

export WINE_SESSION_PREFIX="$build/wine-prefix-editor"
wine_session_start "$build" || exit 1
trap wine_session_stop EXIT

folder="$WINEPREFIX/drive_c/Program Files/Vorlix"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vorlix.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlix'
rm -rf "$folder" "$shortcut"
timeout 60 wine reg delete "$key" /f </dev/null >/dev/null 2>&1

timeout 120 wine "$setup" /S </dev/null >/dev/null 2>&1
wine_expect "silent install exits 0" [ $? -eq 0 ]
for file in vorlix.exe vorlix-vault.exe LICENSE.txt README.md uninstall.exe; do
    wine_expect "installed: $file" [ -f "$folder/$file" ]
done
wine_expect "Start menu shortcut" [ -f "$shortcut" ]
# A shortcut file holds its target and arguments as UTF-16.
wine_expect "the shortcut runs vorlix.exe --home" \
    bash -c "strings -el '$shortcut' | grep -qx -- '--home' && strings -el '$shortcut' | grep -q 'vorlix.exe'"
registered() { timeout 60 wine reg query "$key" /v UninstallString </dev/null 2>/dev/null | grep -q uninstall.exe; }
wine_expect "listed among the installed programs" registered

timeout 120 wine "$folder/uninstall.exe" /S </dev/null >/dev/null 2>&1
# The uninstaller runs from a copy of itself and returns at once: its work is waited for.
wine_expect "silent uninstall removes the program folder" wine_eventually 60 bash -c "[ ! -e '$folder' ]"
wine_expect "and the shortcut" [ ! -e "$shortcut" ]
unregistered() { ! registered; }
wine_expect "and the entry among the installed programs" unregistered

echo "$WINE_FAILURES failed"
[ "$WINE_FAILURES" -eq 0 ]
