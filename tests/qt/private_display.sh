# Sourced by the tests that run the editor on an X server of their own. Gives a scratch folder
# ($work) and a list of processes ($pids) ended, last started first, when the test ends, and
# start_private_display, which starts Xvfb on a free display that admits only this run's clients,
# exports DISPLAY and XAUTHORITY, and skips the test (77) when the X server cannot start, and
# start_window_manager, which starts openbox on it. The test names itself in $test_name;
# $also_removed_at_end names what else goes when it ends.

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
    rm -rf "$work" ${also_removed_at_end:-}
}
trap end_processes EXIT

start_private_display() {
    # The X server admits only clients with this run's cookie (the display number of its entry
    # does not matter to the server), so no other program's client reaches it or makes it reset;
    # -noreset keeps it as it is when a client of this run leaves.
    local cookie display_fd number server attempt display=
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    : >"$work/server.auth"
    : >"$work/client.auth"
    xauth -q -f "$work/server.auth" add :0 . "$cookie"
    export XAUTHORITY=$work/client.auth
    # Xvfb picks a free display and writes its number once it takes connections. A server that
    # lost its display to one started at the same moment has ended by the time a client looks:
    # started again, a bounded number of times.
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
        echo "$test_name: attempt $attempt: no X server of this run on display '$number'" >&2
    done
    if [ -z "$display" ]; then
        echo "$test_name: the X server did not start; skipped" >&2
        cat "$work/xvfb.log" >&2
        exit 77
    fi
    export DISPLAY=:$display
}

# Starts openbox on the display and waits, at most 20 s, until it manages the screen; ends the
# test as failed when it does not.
start_window_manager() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    local i
    for ((i = 0; i < 200; ++i)); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
            return 0
        fi
        sleep 0.1
    done
    echo "$test_name: openbox did not manage the screen within 20 s" >&2
    cat "$work/openbox.log" >&2
    exit 1
}
