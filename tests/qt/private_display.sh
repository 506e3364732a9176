# Sourced by the tests that run the editor on an X server of their own. Gives a scratch folder
# ($work) and a list of processes ($pids) ended, last started first, when the test ends, and
# start_private_display, which starts Xvfb on a free display, exports DISPLAY, and skips the test
# (77) when the X server cannot start. The test names itself in $test_name.

work=$(mktemp -d)
pids=()
end_processes() {
    # The programs first, the X server last.
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        timeout 10 tail --pid="$pid" -f /dev/null || true
    done
    rm -rf "$work"
}
trap end_processes EXIT

start_private_display() {
    # Xvfb picks a free display and writes its number once it takes connections.
    local display_fd display=
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    read -r -t 20 -u "$display_fd" display || true
    if [ -z "$display" ]; then
        echo "$test_name: the X server did not start; skipped" >&2
        cat "$work/xvfb.log" >&2
        exit 77
    fi
    export DISPLAY=:$display
}
