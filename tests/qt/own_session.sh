# Sourced first, with the test's arguments, by the tests that need a session bus of their own:
# runs the test again on a session bus of its own, ended with it, with nothing of the caller's
# desktop. The runtime folder is the run's own too: the accessibility bus's socket is made there,
# at a name that is otherwise the same for every run of the user (~/.cache/at-spi/bus without
# one), so that runs at the same time would take over each other's bus.
if [ -z "${VORLIX_OWN_SESSION:-}" ]; then
    runtime=$(mktemp -d)
    exec env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY -u AT_SPI_BUS_ADDRESS \
        XDG_RUNTIME_DIR="$runtime" VORLIX_OWN_SESSION=1 dbus-run-session -- "$0" "$@"
fi
