# shellcheck shell=bash
# A private X display for the desktop tests: Xvfb plus openbox, so windows get
# frames, focus and EWMH close requests as on a desktop, and a session bus
# with accessibility turned on, as a screen reader turns it on, so a test can
# read what the windows show. Sourced by run_e2e.sh; it never touches a
# display or bus it did not start.

XS_DISPLAY=
XS_XVFB_PID=
XS_WM_PID=
XS_BUS_PID=
XS_DIR=

xs_log() { printf '  [x] %s\n' "$*" >&2; }

xs_display_taken() {
    local n=$1
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && return 0
    # A server in another mount namespace may hold only the abstract socket.
    xdpyinfo -display ":$n" >/dev/null 2>&1
}

# xs_start DIR: starts Xvfb on the first free display from :90 up, openbox on
# it and a session bus, exports DISPLAY and DBUS_SESSION_BUS_ADDRESS.
# Non-zero with a message when anything fails.
xs_start() {
    XS_DIR=$1
    mkdir -p "$XS_DIR"
    local n i
    for ((n = 90; n < 190; n++)); do
        xs_display_taken "$n" && continue
        Xvfb ":$n" -noreset -nolisten tcp -screen 0 1024x768x24 >"$XS_DIR/xvfb-$n.log" 2>&1 &
        XS_XVFB_PID=$!
        for ((i = 0; i < 100; i++)); do
            kill -0 "$XS_XVFB_PID" 2>/dev/null || break
            xdpyinfo -display ":$n" >/dev/null 2>&1 && break
            sleep 0.1
        done
        if kill -0 "$XS_XVFB_PID" 2>/dev/null && xdpyinfo -display ":$n" >/dev/null 2>&1; then
            XS_DISPLAY=:$n
            break
        fi
        # Someone took :$n between the probe and the start; try the next one.
        kill "$XS_XVFB_PID" 2>/dev/null || true
        wait "$XS_XVFB_PID" 2>/dev/null || true
        XS_XVFB_PID=
    done
    if [[ -z $XS_DISPLAY ]]; then
        xs_log "could not start Xvfb on any display :90-:189"; return 1
    fi
    export DISPLAY=$XS_DISPLAY

    openbox --sm-disable >"$XS_DIR/openbox.log" 2>&1 &
    XS_WM_PID=$!
    for ((i = 0; i < 100; i++)); do
        kill -0 "$XS_WM_PID" 2>/dev/null || break
        wmctrl -m >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! wmctrl -m >/dev/null 2>&1; then
        xs_log "openbox did not take over $DISPLAY within 10 s:"; cat "$XS_DIR/openbox.log" >&2
        return 1
    fi

    # The bus prints its address once it listens. Programs started on it ask
    # org.a11y.Bus whether accessibility is on; the bus starts AT-SPI's own
    # bus launcher for that, which goes away with this bus.
    dbus-daemon --session --nofork --nopidfile --print-address=1 >"$XS_DIR/bus.address" 2>"$XS_DIR/bus.log" &
    XS_BUS_PID=$!
    for ((i = 0; i < 100; i++)); do
        kill -0 "$XS_BUS_PID" 2>/dev/null || break
        [[ -s $XS_DIR/bus.address ]] && break
        sleep 0.1
    done
    if [[ ! -s $XS_DIR/bus.address ]]; then
        xs_log "the session bus did not start within 10 s:"; cat "$XS_DIR/bus.log" >&2
        return 1
    fi
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$XS_DIR/bus.address")
    export DBUS_SESSION_BUS_ADDRESS
    if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
            >"$XS_DIR/a11y.log" 2>&1; then
        xs_log "accessibility could not be turned on:"; cat "$XS_DIR/a11y.log" >&2
        return 1
    fi
    xs_log "Xvfb pid $XS_XVFB_PID on $DISPLAY, openbox pid $XS_WM_PID, session bus pid $XS_BUS_PID"
}

# xs_shot FILE: a picture of the whole screen, for reading after a failure.
xs_shot() {
    import -display "$XS_DISPLAY" -window root "$1" 2>/dev/null || xs_log "screenshot $1 failed"
}

xs_stop_pid() {
    local pid=$1 i
    kill -TERM "$pid" 2>/dev/null || return 0
    for ((i = 0; i < 50; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
}

# Stops the bus, openbox, then Xvfb, by their pids; safe to call twice.
xs_stop() {
    if [[ -n $XS_BUS_PID ]]; then xs_stop_pid "$XS_BUS_PID"; XS_BUS_PID=; fi
    if [[ -n $XS_WM_PID ]]; then xs_stop_pid "$XS_WM_PID"; XS_WM_PID=; fi
    if [[ -n $XS_XVFB_PID ]]; then xs_stop_pid "$XS_XVFB_PID"; XS_XVFB_PID=; fi
}
