# A headless Wine session for driving Windows programs with xdotool: sourced by test scripts.
#
#   . tests/win32/wine-session.sh
#   wine_session_start BUILD_DIR [openbox]   # own X server (-displayfd), own prefix under BUILD_DIR
#                                             # (BUILD_DIR/wine-prefix, or WINE_SESSION_PREFIX)
#   wine_start PROGRAM.exe [ARGUMENTS...]     # in the background; WINE_PID holds its process id
#   id=$(wine_wait_window "Vorlix V0.3" 30)   # the window with that exact title, within 30 s
#   wine_screenshot FILE.png [WINDOW_ID]      # the whole screen, or one window
#   wine_eventually 30 COMMAND...             # COMMAND succeeding within 30 s
#   wine_next "^prompt Enter" 30              # the program's test log (VORLIX_TEST_LOG) gets a
#                                             # line matching this after the last one waited for
#   wine_keys_to "$main"                      # keys typed from now on reach the program
#   wine_ready prompt 30                      # its focus is in the prompt, waiting for keys
#   wine_expect DESCRIPTION COMMAND...        # prints ok or FAIL; WINE_FAILURES counts the FAILs
#   wine_session_stop
#
# Every wait is bounded; a wait that runs out fails with a message on standard error.

wine_session_start() {
    local build_dir=$1 manager=${2:-}
    WINE_SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/vorlix-wine.XXXXXX")
    export WINEPREFIX="${WINE_SESSION_PREFIX:-$build_dir/wine-prefix}"
    export WINEDEBUG=-all
    # No menu entries in the host's desktop, no downloads of Mono or Gecko.
    export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
    export WINEARCH=win64
    mkfifo "$WINE_SESSION_DIR/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WINE_SESSION_DIR/display" \
        >/dev/null 2>&1 &
    WINE_XVFB_PID=$!
    local number
    if ! read -r -t 20 number <"$WINE_SESSION_DIR/display"; then
        echo "wine-session: Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$number"
    WINE_MANAGER_PID=
    if [ "$manager" = openbox ]; then
        openbox --sm-disable >/dev/null 2>&1 &
        WINE_MANAGER_PID=$!
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        timeout 120 wineboot --init </dev/null >/dev/null 2>&1 || {
            echo "wine-session: the Wine prefix could not be made" >&2
            return 1
        }
    fi
    # A persistent server for the session, so each program starts quickly; it keeps inherited
    # descriptors open, so it gets none. One already running for the prefix serves as well.
    wineserver -p </dev/null >/dev/null 2>&1 || true
}

WINE_FAILURES=0

wine_expect() {
    local description=$1
    shift
    if "$@"; then
        echo "ok   $description"
    else
        echo "FAIL $description"
        WINE_FAILURES=$((WINE_FAILURES + 1))
    fi
}

wine_eventually() {
    local seconds=$1 deadline
    shift
    deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

wine_start() {
    wine "$@" </dev/null >"$WINE_SESSION_DIR/program.out" 2>&1 &
    WINE_PID=$!
}

# Gives WINDOW the keyboard: through the window manager when one runs, else by a click on its
# frame's top-left corner (with "centre", on its middle: a main window's corner holds its menu
# bar), which makes Wine activate it as the user's click would.
wine_activate() {
    if [ -n "${WINE_MANAGER_PID:-}" ]; then
        xdotool windowactivate --sync "$1"
    else
        local X Y WIDTH HEIGHT SCREEN WINDOW
        eval "$(xdotool getwindowgeometry --shell "$1")"
        if [ "${2:-}" = centre ]; then
            xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
        else
            xdotool mousemove --sync $((X + 2)) $((Y + 2)) click 1
        fi
        sleep 0.3  # the click reaches Wine's message queue a moment later
    fi
}

# Prints the id of the first visible window whose title is exactly NAME, waiting up to SECONDS.
wine_wait_window() {
    local name=$1 seconds=${2:-30} id
    local deadline=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$deadline" ]; do
        id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    echo "wine-session: no window \"$name\" within $seconds s" >&2
    return 1
}

# Prints the id of a visible window titled exactly NAME other than the windows EXCEPT (ids
# separated by spaces), waiting up to SECONDS: a dialog that shares the main window's title.
wine_wait_other_window() {
    local name=$1 except=$2 seconds=${3:-30} id
    local deadline=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$deadline" ]; do
        for id in $(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null); do
            case " $except " in
                *" $id "*) ;;
                *)
                    echo "$id"
                    return 0
                    ;;
            esac
        done
        sleep 0.2
    done
    echo "wine-session: no other window \"$name\" within $seconds s" >&2
    return 1
}

# The program's test log, read in order: wine_next waits for a line after the last one it
# returned. WINE_LOG_LINE is that line's number.
WINE_LOG_LINE=0

# Waits up to SECONDS for a line of $VORLIX_TEST_LOG matching PATTERN (grep -E) after line
# WINE_LOG_LINE; moves WINE_LOG_LINE to it and prints it.
wine_next() {
    local pattern=$1 seconds=${2:-30} found
    local deadline=$((SECONDS + seconds))
    while :; do
        if [ -f "$VORLIX_TEST_LOG" ]; then
            found=$(tail -n +$((WINE_LOG_LINE + 1)) "$VORLIX_TEST_LOG" | grep -n -E -m 1 -- "$pattern")
            if [ -n "$found" ]; then
                WINE_LOG_LINE=$((WINE_LOG_LINE + ${found%%:*}))
                echo "${found#*:}"
                return 0
            fi
        fi
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.1
    done
    echo "wine-session: no line /$pattern/ after line $WINE_LOG_LINE of the test log within $seconds s" >&2
    echo "wine-session: the log so far:" >&2
    sed 's/^/    /' "$VORLIX_TEST_LOG" >&2 2>/dev/null
    return 1
}

# Waits until the program, out of messages, has its keyboard focus in the window it calls NAME
# ("editor", "prompt", "box", "find", "change passphrase", "about"): keys sent after it land there.
wine_ready() {
    wine_next "^ready $1\$" "${2:-30}" >/dev/null
}

# Without a window manager the X server sends keys to the window under the pointer, and Wine
# hands every key that reaches one of the program's windows to the control with the program's
# focus. The pointer goes to the lower left of WINDOW's client area (the main window: its
# dialogs open centred over it and never cover that corner). Under a window manager WINDOW is
# activated as well.
wine_keys_to() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local x=$((X + 24)) y=$((Y + HEIGHT - 24)) POINTER_X POINTER_Y POINTER_SCREEN POINTER_WINDOW
    # xdotool's --sync waits for the pointer to move, which it never does when it is there
    # already (a window reopened in its place): then it is left where it is.
    eval "$(xdotool getmouselocation --shell | sed 's/^/POINTER_/')"
    if [ "$POINTER_X" != "$x" ] || [ "$POINTER_Y" != "$y" ]; then
        xdotool mousemove --sync "$x" "$y"
    fi
    # Not waited for: with a dialog of the program in front, the window manager activates that
    # one instead, and the keys reach the program's focus either way.
    if [ -n "${WINE_MANAGER_PID:-}" ]; then
        xdotool windowactivate "$1" 2>/dev/null || true
    fi
}

# Types TEXT with xdotool, a key at a time.
wine_type() {
    xdotool type --delay 30 -- "$1"
}

# Moves WINDOW and the window BEHIND it apart, for a screenshot: under Wine 8 on Xvfb, a window
# that opens over a disabled Wine window (a dialog over the main window) stays black on the X
# screen although it has painted, until it no longer overlaps that window. BEHIND goes to the
# right half of the screen, WINDOW to the top left.
wine_uncover() {
    local window=$1 behind=$2
    xdotool windowmove --sync "$behind" 700 320
    xdotool windowmove --sync "$window" 10 30
    sleep 0.5
}

wine_screenshot() {
    local file=$1 window=${2:-root}
    if [ "$window" = root ]; then
        xwd -root -silent | convert xwd:- "$file"
    else
        import -window "$window" "$file"
    fi
}

wine_session_stop() {
    if [ -n "${WINE_PID:-}" ]; then
        kill "$WINE_PID" 2>/dev/null
        wait "$WINE_PID" 2>/dev/null
    fi
    timeout 20 wineserver -k >/dev/null 2>&1
    [ -n "${WINE_MANAGER_PID:-}" ] && kill "$WINE_MANAGER_PID" 2>/dev/null
    [ -n "${WINE_XVFB_PID:-}" ] && kill "$WINE_XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WINE_SESSION_DIR"
}
