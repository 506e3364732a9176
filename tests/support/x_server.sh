# Sourced by the tests that run the editor on a private X server: a work folder of their own, the
# processes they start ended when they exit (in the reverse order of their start, so the X server
# started first ends last), and the start of the X server itself.
# Needs: set -euo pipefail in the sourcing script.

work=$(mktemp -d)
pids=()
end_started_processes() {
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        timeout 10 tail --pid="$pid" -f /dev/null || true
    done
    rm -rf "$work"
}
trap end_started_processes EXIT

# Starts Xvfb on a display it picks itself (it writes the number once it takes connections) and
# exports DISPLAY; when the server does not start, the test named $1 is skipped (77).
start_x_server() {
    local display_fd display=
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    read -r -t 20 -u "$display_fd" display || true
    if [ -z "$display" ]; then
        echo "$1: the X server did not start; skipped" >&2
        cat "$work/xvfb.log" >&2
        exit 77
    fi
    export DISPLAY=:$display
}
