#!/usr/bin/env bash
# A second start brings the running copy's window up, on a real X server
# (Xvfb) with a minimal window manager (build/test-window-manager; without
# one X leaves a minimized window mapped). Without a tray, "/MIN" leaves the
# window minimized (unmapped); a second start without arguments maps it,
# exits 0 and shows no window of its own; a second start with "/MIN" (the
# log-on entry) leaves the running copy as it is.
set -euo pipefail
build=$1
velnaro=$build/velnaro
wm=$build/test-window-manager
[ -x "$wm" ] || { echo "SKIP: no test window manager (libxcb1-dev missing)"; exit 0; }
command -v Xvfb >/dev/null && command -v xwininfo >/dev/null || { echo "SKIP: Xvfb or xwininfo missing"; exit 0; }

root=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT

mkdir -p "$root/config/Velnaro" "$root/data" "$root/runtime"
chmod 700 "$root/runtime"
printf '#EXTM3U\n#EXTINF:0,News One\nudp://@127.0.0.1:1234\n' >"$root/list.m3u"
printf '[General]\nVLCLocation=%s\nChannelFile=%s\n' "$build/fake-player" "$root/list.m3u" >"$root/config/Velnaro/Velnaro.conf"
export XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data XDG_RUNTIME_DIR=$root/runtime
unset QT_QPA_PLATFORM WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

# A display number of its own, chosen by the server, so tests can run side by side.
exec 3>"$root/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$root/display")
"$wm" >"$root/wm.out" &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$root/wm.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$root/wm.out" || { echo "the window manager did not start"; exit 1; }

windows() { xwininfo -root -tree | grep -c '"Velnaro 1.6a"' || true; }
mapState() {
    local id
    id=$(xwininfo -root -tree | grep '"Velnaro 1.6a"' | awk '{print $1}' | head -n1)
    [ -n "$id" ] && xwininfo -id "$id" | sed -n 's/^ *Map State: //p'
}
waitState() {
    for _ in $(seq 200); do [ "$(mapState)" = "$1" ] && return 0; sleep 0.05; done
    echo "the window's map state is '$(mapState)', not $1"
    return 1
}
secondStart() {
    local start=$SECONDS
    timeout 20 "$velnaro" "$@" >"$root/second.out" 2>"$root/second.err" || { echo "second start failed: $?"; cat "$root/second.err"; exit 1; }
    [ $((SECONDS - start)) -lt 10 ] || { echo "the second start took too long"; exit 1; }
}

"$velnaro" /MIN 2>"$root/first.err" &
first=$!
pids+=("$first")
waitState IsUnMapped

# The log-on entry starting a second time changes nothing.
secondStart /MIN
sleep 0.5
[ "$(mapState)" = IsUnMapped ] || { echo "a second /MIN start brought the window up"; exit 1; }

secondStart
waitState IsViewable
[ "$(windows)" = 1 ] || { echo "expected the running copy's window only, found $(windows)"; exit 1; }
kill -0 "$first" || { echo "the first copy has ended"; exit 1; }

# Once it is up, another start keeps it up and still adds no window.
secondStart
sleep 0.3
[ "$(mapState)" = IsViewable ] && [ "$(windows)" = 1 ] || { echo "the window went away or a second one came"; exit 1; }

kill -TERM "$first"
wait "$first" || { echo "the first copy did not end cleanly"; exit 1; }
echo "ok"
