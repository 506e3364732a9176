#!/usr/bin/env bash
# The Windows editor under Wine, side by side with what the platform costs on its own; the median
# of RUNS runs each, the runs of the two sides taking turns:
#   - start-up: from the start of `wine vorlix.exe` in a folder holding a vault to the passphrase
#     prompt about to show (the "prompt" line of the program's test log, timed by the log file's
#     modification time), beside bench_win32_bare_prompt.exe, a bare Win32 program that shows a
#     main window with a menu bar and a RichEdit control and 10 ms later a modal dialog, timed the
#     same way. One persistent wineserver serves every run, so the server's own start is counted
#     in neither, and one unmeasured run of each comes first, so that both find Wine's files in the
#     page cache;
#   - Load: the editor's Load command of a document of each size in SIZES (MiB; lines of about 55
#     characters, CR LF), from its start to the editor holding the text, beside a bare RichEdit 5
#     control (Msftedit.dll) in plain-text mode in a window of the same size, font and wrapping
#     taking the same characters by WM_SETTEXT, the goal being at most 1.25 times the bare
#     control; and beside that bare control taking them the editor's way (EM_STREAMIN with its
#     drawing off), which tells what the control itself costs. Times are taken inside the
#     processes (QueryPerformanceCounter). A run that takes longer than LOAD_TIMEOUT seconds is
#     ended and its row says so.
# Wine 8's rich edit control takes a text by WM_SETTEXT or EM_SETTEXTEX in a time that grows with
# the square of its length (4 MiB: about 15 s, 8 MiB: about 60 s), so the default sizes are a
# series up to 8 MiB; SIZES="32" RUNS=3 gives the 32 MiB row at the cost of well over an hour.
#
# Usage: bench/windows_editor_compare.sh [WINDOWS_BUILD_DIR] (make windows builds it)
#   RUNS (default 5), SIZES (default "1 2 4 8"), LOAD_TIMEOUT (default 1200)
# It starts its own X server (Xvfb -displayfd) and uses a Wine prefix of its own, in the build
# folder (wine-prefix-bench) unless BENCH_WINE_PREFIX names another, and ends both when done.
set -euo pipefail

windows_build=$(cd "${1:-build-windows}" && pwd)
runs=${RUNS:-5}
sizes=${SIZES:-1 2 4 8}
load_timeout=${LOAD_TIMEOUT:-1200}
bin=$windows_build/bin
for needed in "$bin/vorlix.exe" "$bin/bench_win32_editor.exe" "$bin/bench_win32_bare_prompt.exe"; do
    [ -e "$needed" ] || { echo "windows_editor_compare: $needed is missing (make windows)" >&2; exit 1; }
done
for tool in wine wineserver Xvfb awk timeout; do
    command -v "$tool" >/dev/null || { echo "windows_editor_compare: $tool is missing" >&2; exit 1; }
done

scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root=${TMPDIR:-/tmp}
work=$(mktemp -d "$scratch_root/vorlix-wine-bench.XXXXXX")
export WINEPREFIX=${BENCH_WINE_PREFIX:-$windows_build/wine-prefix-bench}
export WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
unset WAYLAND_DISPLAY
xvfb_pid=
program_pid=
cleanup() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
    fi
    timeout 20 wineserver -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 20 display_number <"$work/display" || { echo "windows_editor_compare: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== making the Wine prefix $WINEPREFIX"
    # Its status can be other than 0 although the prefix was made; the prefix itself tells.
    timeout 300 wineboot --init </dev/null >/dev/null 2>&1 || true
    # The registry files are written when the prefix's server ends, a moment after wineboot.
    timeout 60 wineserver -w </dev/null >/dev/null 2>&1 || true
    [ -f "$WINEPREFIX/system.reg" ] || { echo "windows_editor_compare: the Wine prefix could not be made" >&2; exit 1; }
fi
# Persistent for the whole run; it gets no descriptor of ours, so no pipe stays open in it.
(
    for descriptor in /proc/self/fd/*; do
        descriptor=${descriptor##*/}
        if [ "$descriptor" -gt 2 ]; then
            eval "exec $descriptor>&-" 2>/dev/null || true
        fi
    done
    exec wineserver -p </dev/null >/dev/null 2>&1
)
timeout 120 wine wineboot </dev/null >/dev/null 2>&1 || true  # the prefix up to date, now

median() {  # the median of the numbers on standard input
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2fx", a / b; else print "-" }'
}
rows=()
row() {  # what, ours, reference, ratio, goal
    rows+=("$(printf '%-62s %11s %11s %7s   %s' "$@")")
}
windows_path() {  # the Wine path of a Linux path
    printf 'Z:%s' "${1//\//\\}"
}

# Seconds from the start of PROGRAM in FOLDER to the "prompt" line of its test log.
time_to_prompt() {
    local folder=$1 program=$2 log=$1/test.log start deadline
    rm -f "$log"
    start=$(date +%s.%N)
    (cd "$folder" && VORLIX_TEST_LOG=$(windows_path "$log") exec wine "$program" </dev/null >/dev/null 2>&1) &
    program_pid=$!
    deadline=$((SECONDS + 60))
    until [ -f "$log" ] && grep -q '^prompt ' "$log"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "windows_editor_compare: no prompt from $program within 60 s" >&2
            exit 1
        fi
        sleep 0.01
    done
    local shown
    shown=$(date -r "$log" +%s.%N)
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=
    awk -v a="$shown" -v b="$start" 'BEGIN { printf "%.3f\n", a - b }'
}

echo "== start-up to the passphrase prompt, $runs runs (after one unmeasured run of each)"
startup=$work/startup
wine "$bin/bench_win32_editor.exe" make "$(windows_path "$startup")" 1 </dev/null >/dev/null
time_to_prompt "$startup" "$bin/vorlix.exe" >/dev/null
time_to_prompt "$startup" "$bin/bench_win32_bare_prompt.exe" >/dev/null
: >"$work/startup-ours"
: >"$work/startup-bare"
for _ in $(seq "$runs"); do
    time_to_prompt "$startup" "$bin/vorlix.exe" >>"$work/startup-ours"
    time_to_prompt "$startup" "$bin/bench_win32_bare_prompt.exe" >>"$work/startup-bare"
done
ours=$(median <"$work/startup-ours")
bare=$(median <"$work/startup-bare")
echo "   vorlix.exe: $(tr '\n' ' ' <"$work/startup-ours")"
echo "   bare:       $(tr '\n' ' ' <"$work/startup-bare")"
row "start-up to the passphrase prompt (s)" "$ours" "$bare" "$(ratio "$ours" "$bare")" "bare Win32 program"

# One measurement: the value of KEY in the line the bench program prints, or "timeout".
measure() {
    local key=$1 output
    shift
    if output=$(timeout "$load_timeout" wine "$bin/bench_win32_editor.exe" "$@" </dev/null 2>"$work/stderr"); then
        sed -n "s/.*\\b$key=\\([0-9.]*\\).*/\\1/p" <<<"$output"
    elif [ $? -eq 124 ]; then
        echo timeout
    else
        echo "windows_editor_compare: bench_win32_editor.exe $* failed:" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
}
summary() {  # the median of a file's times in seconds, or "timeout" when a run timed out
    if grep -q timeout "$1"; then
        echo timeout
    else
        median <"$1" | awk '{ printf "%.2f", $1 / 1000 }'
    fi
}

for size in $sizes; do
    echo "== Load of a $size MiB document, $runs runs"
    folder=$work/load-$size
    wine "$bin/bench_win32_editor.exe" make "$(windows_path "$folder")" "$size" </dev/null >/dev/null 2>&1
    : >"$work/load" ; : >"$work/settext" ; : >"$work/streamin"
    for _ in $(seq "$runs"); do
        measure milliseconds load "$(windows_path "$folder")" >>"$work/load"
        measure milliseconds baseline "$(windows_path "$folder")" settext >>"$work/settext"
        measure milliseconds baseline "$(windows_path "$folder")" streamin noredraw >>"$work/streamin"
        # A run that timed out says enough; the next would take as long.
        if grep -q timeout "$work/load" "$work/settext" "$work/streamin"; then
            break
        fi
    done
    echo "   Load (ms):                  $(tr '\n' ' ' <"$work/load")"
    echo "   bare WM_SETTEXT (ms):       $(tr '\n' ' ' <"$work/settext")"
    echo "   bare EM_STREAMIN (ms):      $(tr '\n' ' ' <"$work/streamin")"
    load=$(summary "$work/load")
    settext=$(summary "$work/settext")
    streamin=$(summary "$work/streamin")
    row "Load of a $size MiB document (s), vs bare WM_SETTEXT" "$load" "$settext" \
        "$(ratio "$load" "$settext")" "goal <= 1.25x"
    row "Load of a $size MiB document (s), vs bare EM_STREAMIN" "$load" "$streamin" \
        "$(ratio "$load" "$streamin")" "the control's own cost"
done

echo
echo "== Windows editor under Wine ($(wine --version)), medians of $runs runs; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-62s %11s %11s %7s   %s\n' row ours reference ratio note
printf '%s\n' "${rows[@]}"
